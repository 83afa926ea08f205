// The application's values written into its product key once the setup
// items have succeeded: the user's language and, under Wine, the Wine flag
// and a default install folder where the recorded one is empty.
#include "system/product_values.h"

#include "system/machine_facts.h"
#include "system/registry_keys.h"
#include "system/registry_values.h"

namespace setup::system {

void WriteProductValues(platform::Platform& os, platform::StepLog& log) {
  const std::wstring productKey = ProductKeyPath(os.machine);
  auto product = os.registry.Open(platform::Hive::LocalMachine, productKey, keys::kFullAccess, true);
  if (!product) return;  // no rights to the product key: nothing to record

  if (RegValueExists(os.registry, platform::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue)) {
    const std::wstring language = ReadRegValue(os.registry, platform::Hive::CurrentUser, keys::kSettingsKey, keys::kLanguageValue);
    product->WriteString(keys::kLanguageValue, language);
    LogValueWritten(log, platform::Hive::LocalMachine, productKey, keys::kLanguageValue, platform::Quoted(language));
  }

  // Under Wine the application's installer may leave "InstallDir" empty; the
  // setup never creates it where it does not exist.
  if (IsWine(os) && RegValueExists(os.registry, platform::Hive::LocalMachine, productKey, keys::kInstallDirValue)) {
    product->WriteInteger(keys::kWineValue, 1);
    LogValueWritten(log, platform::Hive::LocalMachine, productKey, keys::kWineValue, L"1");
    if (!ReadRegValue(os.registry, platform::Hive::LocalMachine, productKey, keys::kInstallDirValue).empty()) return;
    product->WriteString(keys::kInstallDirValue, keys::kDefaultInstallDir);
    LogValueWritten(log, platform::Hive::LocalMachine, productKey, keys::kInstallDirValue, platform::Quoted(keys::kDefaultInstallDir));
    if (ReadRegValue(os.registry, platform::Hive::CurrentUser, keys::kInstallKey, keys::kPathValue).empty()) {
      WriteUserString(os.registry, log, keys::kInstallKey, keys::kPathValue, keys::kDefaultInstallDir);
    }
  }
}

}  // namespace setup::system
