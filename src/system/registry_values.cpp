// Reading and writing single registry values (see registry_values.h).
#include "system/registry_values.h"

#include <string>

#include "system/machine_facts.h"
#include "system/registry_keys.h"

namespace setup {

std::wstring ReadRegValue(sys::Registry& registry, sys::Hive hive, const std::wstring& key, const std::wstring& name) {
  auto opened = registry.Open(hive, key, keys::kRead, false);
  if (!opened || !opened->ValueExists(name)) return {};
  switch (opened->ValueType(name)) {
    case sys::RegType::String:
    case sys::RegType::ExpandString:
      return opened->ReadString(name);  // as stored, never expanded
    case sys::RegType::Integer:
      return std::to_wstring(static_cast<std::int32_t>(opened->ReadInteger(name)));
    default:
      return {};
  }
}

bool RegValueExists(sys::Registry& registry, sys::Hive hive, const std::wstring& key, const std::wstring& name) {
  auto opened = registry.Open(hive, key, keys::kRead, false);
  return opened && opened->ValueExists(name);
}

bool WriteUserString(sys::Registry& registry, StepLog& log, const std::wstring& key, const std::wstring& name,
                     const std::wstring& text) {
  auto opened = registry.Open(sys::Hive::CurrentUser, key, keys::kReadWrite, true);
  if (!opened) return false;
  opened->WriteString(name, text);  // a failing write raises to the caller
  LogValueWritten(log, sys::Hive::CurrentUser, key, name, Quoted(text));
  return true;
}

void LogValueWritten(StepLog& log, sys::Hive hive, const std::wstring& key, const std::wstring& name,
                     const std::wstring& value) {
  const wchar_t* root = hive == sys::Hive::LocalMachine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
  log.Write(L"Registry value written: " + std::wstring(root) + key + L" " + Quoted(name) + L" = " + value);
}

std::wstring ReadUserLanguage(sys::Registry& registry) {
  if (!RegValueExists(registry, sys::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue)) return {};
  return ReadRegValue(registry, sys::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue);
}

std::wstring ReadInstallDir(sys::Platform& os) {
  auto opened = os.registry.Open(sys::Hive::LocalMachine, ProductKeyPath(os.machine), keys::kRead, false);
  if (!opened || !opened->ValueExists(keys::kInstallDirValue)) return {};
  return opened->ReadString(keys::kInstallDirValue);  // another type raises
}

std::wstring ProductKeyPath(sys::Machine& machine) {
  return QueryWow64(machine) ? keys::kProductKeyWow64 : keys::kProductKey;
}

}  // namespace setup
