// The installer object's system routines: registry values, machine facts,
// the product values, the process runner and the companion tests, each
// handed to system/ with the platform, the log and the installed programs.
#include "setup/installer.h"
#include "system/companions.h"
#include "system/machine_facts.h"
#include "system/process_runner.h"
#include "system/product_values.h"
#include "system/registry_values.h"

namespace setup {

std::wstring TDataModule1::ReadRegValue(sys::Hive hive, const std::wstring& key, const std::wstring& name) {
  return setup::ReadRegValue(os.registry, hive, key, name);
}

bool TDataModule1::RegValueExists(sys::Hive hive, const std::wstring& key, const std::wstring& name) {
  return setup::RegValueExists(os.registry, hive, key, name);
}

bool TDataModule1::WriteUserString(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  return setup::WriteUserString(os.registry, *log_, key, name, text);
}

bool TDataModule1::IsWow64() { return QueryWow64(os.machine); }

bool TDataModule1::IsAdministrator() { return setup::IsAdministrator(os.machine); }

std::wstring TDataModule1::ReadUserLanguage() { return setup::ReadUserLanguage(os.registry); }

std::wstring TDataModule1::ReadInstallDir() { return setup::ReadInstallDir(os); }

std::wstring TDataModule1::ProductKeyPath() { return setup::ProductKeyPath(os.machine); }

void TDataModule1::WriteProductValues() { setup::WriteProductValues(os, *log_); }

std::uint32_t TDataModule1::RunAndWait(const std::wstring& command, const std::wstring& parameters,
                                       std::uint16_t showWindow, const std::wstring& application) {
  return setup::RunAndWait(os, *log_, *talk_, command, parameters, showWindow, application);
}

bool TDataModule1::HaaliSplitterInstalled() { return setup::HaaliSplitterInstalled(os); }

bool TDataModule1::HaaliInstallSuppressed() { return setup::HaaliInstallSuppressed(os.registry); }

std::wstring TDataModule1::ReadHaaliInstallDir() { return setup::ReadHaaliInstallDir(os); }

void TDataModule1::StoreHaaliInstallDir(const std::wstring& folder) { setup::StoreHaaliInstallDir(os, *log_, folder); }

bool TDataModule1::LavFiltersInstalled() { return setup::LavFiltersInstalled(InstalledPrograms.get()); }

bool TDataModule1::TsMuxerInstalled() { return setup::TsMuxerInstalled(os); }

bool TDataModule1::MkvToolnixInstalled() { return setup::MkvToolnixInstalled(os, InstalledPrograms.get()); }

bool TDataModule1::FreeSatTablesPresent() { return setup::FreeSatTablesPresent(os); }

}  // namespace setup
