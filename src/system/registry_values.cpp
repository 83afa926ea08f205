// Reading and writing single registry values, and the application's own
// registry values (user language, install folder, product key path).
// Every routine opens its own key and closes it again; nothing is cached.
#include <string>

#include "setup/installer.h"
#include "system/registry_keys.h"

namespace setup {

std::wstring TDataModule1::ReadRegValue(sys::Hive hive, const std::wstring& key, const std::wstring& name) {
  auto opened = os.registry.Open(hive, key, keys::kRead, false);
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

bool TDataModule1::RegValueExists(sys::Hive hive, const std::wstring& key, const std::wstring& name) {
  auto opened = os.registry.Open(hive, key, keys::kRead, false);
  return opened && opened->ValueExists(name);
}

bool TDataModule1::WriteUserString(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  auto opened = os.registry.Open(sys::Hive::CurrentUser, key, keys::kReadWrite, true);
  if (!opened) return false;
  opened->WriteString(name, text);  // a failing write raises to the caller
  LogValueWritten(sys::Hive::CurrentUser, key, name, Quoted(text));
  return true;
}

void TDataModule1::LogValueWritten(sys::Hive hive, const std::wstring& key, const std::wstring& name,
                                   const std::wstring& value) {
  const wchar_t* root = hive == sys::Hive::LocalMachine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
  LogStep(L"Registry value written: " + std::wstring(root) + key + L" " + Quoted(name) + L" = " + value);
}

std::wstring TDataModule1::ReadUserLanguage() {
  if (!RegValueExists(sys::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue)) return {};
  return ReadRegValue(sys::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue);
}

std::wstring TDataModule1::ReadInstallDir() {
  auto opened = os.registry.Open(sys::Hive::LocalMachine, ProductKeyPath(), keys::kRead, false);
  if (!opened || !opened->ValueExists(keys::kInstallDirValue)) return {};
  return opened->ReadString(keys::kInstallDirValue);  // another type raises
}

std::wstring TDataModule1::ProductKeyPath() {
  return IsWow64() ? keys::kProductKeyWow64 : keys::kProductKey;
}

}  // namespace setup
