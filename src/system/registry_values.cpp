// Reading and writing single registry values (see registry_values.h).
#include "system/registry_values.h"

#include <string>

#include "system/machine_facts.h"
#include "system/registry_keys.h"

namespace setup::system {

std::wstring ReadRegValue(platform::Registry& registry, platform::Hive hive, const std::wstring& key, const std::wstring& name) {
  auto opened = registry.Open(hive, key, keys::kRead, false);
  if (!opened || !opened->ValueExists(name)) return {};
  switch (opened->ValueType(name)) {
    case platform::RegType::String:
    case platform::RegType::ExpandString:
      return opened->ReadString(name);  // as stored, never expanded
    case platform::RegType::Integer:
      return std::to_wstring(static_cast<std::int32_t>(opened->ReadInteger(name)));
    default:
      return {};
  }
}

bool RegValueExists(platform::Registry& registry, platform::Hive hive, const std::wstring& key, const std::wstring& name) {
  auto opened = registry.Open(hive, key, keys::kRead, false);
  return opened && opened->ValueExists(name);
}

bool WriteUserString(platform::Registry& registry, platform::StepLog& log, const std::wstring& key, const std::wstring& name,
                     const std::wstring& text) {
  auto opened = registry.Open(platform::Hive::CurrentUser, key, keys::kReadWrite, true);
  if (!opened) return false;
  opened->WriteString(name, text);  // a failing write raises to the caller
  LogValueWritten(log, platform::Hive::CurrentUser, key, name, platform::Quoted(text));
  return true;
}

void LogValueWritten(platform::StepLog& log, platform::Hive hive, const std::wstring& key, const std::wstring& name,
                     const std::wstring& value) {
  const wchar_t* root = hive == platform::Hive::LocalMachine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
  log.Write(L"Registry value written: " + std::wstring(root) + key + L" " + platform::Quoted(name) + L" = " + value);
}

std::wstring ReadUserLanguage(platform::Registry& registry) {
  if (!RegValueExists(registry, platform::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue)) return {};
  return ReadRegValue(registry, platform::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue);
}

std::wstring ReadInstallDir(platform::Platform& os) {
  auto opened = os.registry.Open(platform::Hive::LocalMachine, ProductKeyPath(os.machine), keys::kRead, false);
  if (!opened || !opened->ValueExists(keys::kInstallDirValue)) return {};
  return opened->ReadString(keys::kInstallDirValue);  // another type raises
}

std::wstring ProductKeyPath(platform::Machine& machine) {
  return QueryWow64(machine) ? keys::kProductKeyWow64 : keys::kProductKey;
}

}  // namespace setup::system
