// The application's values written into its product key once the setup
// items have succeeded: the user's language and, under Wine, the Wine flag
// and a default install folder where the recorded one is empty.
#include "setup/installer.h"
#include "system/registry_keys.h"

namespace setup {

void TDataModule1::WriteProductValues() {
  const std::wstring productKey = ProductKeyPath();
  auto product = os.registry.Open(sys::Hive::LocalMachine, productKey, keys::kFullAccess, true);
  if (!product) return;  // no rights to the product key: nothing to record

  if (RegValueExists(sys::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue)) {
    const std::wstring language = ReadRegValue(sys::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue);
    product->WriteString(keys::kLanguageValue, language);
    LogValueWritten(sys::Hive::LocalMachine, productKey, keys::kLanguageValue, Quoted(language));
  }

  // Under Wine the application's installer may leave "InstallDir" empty; the
  // setup never creates it where it does not exist.
  if (IsWine(os) && RegValueExists(sys::Hive::LocalMachine, productKey, keys::kInstallDirValue)) {
    product->WriteInteger(keys::kWineValue, 1);
    LogValueWritten(sys::Hive::LocalMachine, productKey, keys::kWineValue, L"1");
    if (!ReadRegValue(sys::Hive::LocalMachine, productKey, keys::kInstallDirValue).empty()) return;
    product->WriteString(keys::kInstallDirValue, keys::kDefaultInstallDir);
    LogValueWritten(sys::Hive::LocalMachine, productKey, keys::kInstallDirValue, Quoted(keys::kDefaultInstallDir));
    if (ReadRegValue(sys::Hive::CurrentUser, keys::kInstallKey, keys::kPathValue).empty()) {
      WriteUserString(keys::kInstallKey, keys::kPathValue, keys::kDefaultInstallDir);
    }
  }
}

}  // namespace setup
