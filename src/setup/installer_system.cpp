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

std::wstring TDataModule1::ReadRegValue(platform::Hive hive, const std::wstring& key, const std::wstring& name) {
  return system::ReadRegValue(os.registry, hive, key, name);
}

bool TDataModule1::RegValueExists(platform::Hive hive, const std::wstring& key, const std::wstring& name) {
  return system::RegValueExists(os.registry, hive, key, name);
}

bool TDataModule1::WriteUserString(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  return system::WriteUserString(os.registry, *log_, key, name, text);
}

bool TDataModule1::IsWow64() { return system::QueryWow64(os.machine); }

bool TDataModule1::IsAdministrator() { return system::IsAdministrator(os.machine); }

std::wstring TDataModule1::ReadUserLanguage() { return system::ReadUserLanguage(os.registry); }

std::wstring TDataModule1::ReadInstallDir() { return system::ReadInstallDir(os); }

std::wstring TDataModule1::ProductKeyPath() { return system::ProductKeyPath(os.machine); }

void TDataModule1::WriteProductValues() { system::WriteProductValues(os, *log_); }

std::uint32_t TDataModule1::RunAndWait(const std::wstring& command, const std::wstring& parameters,
                                       std::uint16_t showWindow, const std::wstring& application) {
  return system::RunAndWait(os, *log_, *talk_, command, parameters, showWindow, application);
}

bool TDataModule1::HaaliSplitterInstalled() { return system::HaaliSplitterInstalled(os); }

bool TDataModule1::HaaliInstallSuppressed() { return system::HaaliInstallSuppressed(os.registry); }

std::wstring TDataModule1::ReadHaaliInstallDir() { return system::ReadHaaliInstallDir(os); }

void TDataModule1::StoreHaaliInstallDir(const std::wstring& folder) { system::StoreHaaliInstallDir(os, *log_, folder); }

bool TDataModule1::LavFiltersInstalled() { return system::LavFiltersInstalled(InstalledPrograms); }

bool TDataModule1::TsMuxerInstalled() { return system::TsMuxerInstalled(os); }

bool TDataModule1::MkvToolnixInstalled() { return system::MkvToolnixInstalled(os, InstalledPrograms); }

bool TDataModule1::FreeSatTablesPresent() { return system::FreeSatTablesPresent(os); }

}  // namespace setup
