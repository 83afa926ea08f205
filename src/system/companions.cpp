// Detection of the companion components (see companions.h).
#include "system/companions.h"

#include <exception>

#include "platform/wide_text.h"
#include "system/installer_list.h"
#include "system/machine_facts.h"
#include "system/registry_keys.h"
#include "system/registry_values.h"

namespace setup::system {

namespace {

// True when the key exists and opens for reading.
bool KeyExists(platform::Registry& registry, platform::Hive hive, const std::wstring& path) {
  return registry.Open(hive, path, keys::kRead, false) != nullptr;
}

}  // namespace

bool HaaliSplitterInstalled(platform::Platform& os) {
  const bool wow64 = QueryWow64(os.machine);
  const std::wstring haaliKey = wow64 ? keys::kHaaliKeyWow64 : keys::kHaaliKey;
  const std::wstring serverKey = wow64 ? keys::kHaaliServerKeyWow64 : keys::kHaaliServerKey;
  if (!KeyExists(os.registry, platform::Hive::LocalMachine, haaliKey) ||
      !KeyExists(os.registry, platform::Hive::LocalMachine, serverKey)) {
    return false;
  }
  auto haali = os.registry.Open(platform::Hive::LocalMachine, haaliKey, keys::kRead, false);
  if (!haali || !haali->ValueExists(keys::kHaaliDirValue)) return false;
  // Used as read: a folder ending in a backslash gives a doubled one, which
  // the file system accepts.
  const std::wstring folder = haali->ReadString(keys::kHaaliDirValue);
  return os.files.DirectoryExists(folder) && os.files.FileExists(folder + L"\\splitter.ax") &&
         os.files.FileExists(folder + L"\\ts.dll");
}

bool HaaliInstallSuppressed(platform::Registry& registry) {
  auto install = registry.Open(platform::Hive::CurrentUser, keys::kInstallKey, keys::kRead, false);
  if (!install || !install->ValueExists(keys::kNoHaaliInstallValue)) return false;
  return install->ReadInteger(keys::kNoHaaliInstallValue) != 0;  // another type raises
}

std::wstring ReadHaaliInstallDir(platform::Platform& os) {
  const std::wstring haaliKey = QueryWow64(os.machine) ? keys::kHaaliKeyWow64 : keys::kHaaliKey;
  auto haali = os.registry.Open(platform::Hive::LocalMachine, haaliKey, keys::kRead, false);
  if (!haali || !haali->ValueExists(keys::kHaaliDirValue)) return {};
  return haali->ReadString(keys::kHaaliDirValue);
}

void StoreHaaliInstallDir(platform::Platform& os, platform::StepLog& log, const std::wstring& folder) {
  const std::wstring productKey = ProductKeyPath(os.machine);
  auto product = os.registry.Open(platform::Hive::LocalMachine, productKey, keys::kFullAccess, true);
  if (!product) return;
  product->WriteString(keys::kHaaliInstallDirValue, folder);  // even when empty
  LogValueWritten(log, platform::Hive::LocalMachine, productKey, keys::kHaaliInstallDirValue, platform::Quoted(folder));
}

bool LavFiltersInstalled(const std::vector<std::wstring>& programs) { return CountOfPrograms(programs, L"lav filters") > 0; }

bool TsMuxerInstalled(platform::Platform& os) {
  try {
    if (!RegValueExists(os.registry, platform::Hive::CurrentUser, keys::kSettingsKey, keys::kTsMuxerPathValue)) return false;
    // The recorded path names the program; only its folder is trusted.
    const std::wstring path = ReadRegValue(os.registry, platform::Hive::CurrentUser, keys::kSettingsKey, keys::kTsMuxerPathValue);
    return os.files.FileExists(platform::WithTrailingBackslash(platform::FolderPart(path)) + L"tsMuxeR.exe");
  } catch (const std::exception&) {
    return false;
  }
}

bool MkvToolnixInstalled(platform::Platform& os, const std::vector<std::wstring>& programs) {
  try {
    // Without an App Paths entry, only a recorded folder can tell; the
    // installed-programs list is then not consulted.
    if (ReadRegValue(os.registry, platform::Hive::LocalMachine, keys::kMmgAppPathKey, L"").empty() &&
        !os.files.DirectoryExists(
            ReadRegValue(os.registry, platform::Hive::CurrentUser, keys::kSettingsKey, keys::kMkvToolnixPathValue))) {
      return false;
    }
    const std::wstring folder = ReadRegValue(os.registry, platform::Hive::CurrentUser, keys::kSettingsKey, keys::kMkvToolnixPathValue);
    if (os.files.DirectoryExists(folder) && os.files.FileExists(platform::WithTrailingBackslash(folder) + L"mkvmerge.exe")) {
      return true;
    }
    return CountOfPrograms(programs, L"mkvtoolnix") > 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool FreeSatTablesPresent(platform::Platform& os) {
  // The recorded install folder ends with a backslash; no separator is added.
  const std::wstring folder = ReadInstallDir(os);
  return os.files.FileExists(folder + L"freesat.t1") && os.files.FileExists(folder + L"freesat.t2");
}

}  // namespace setup::system
