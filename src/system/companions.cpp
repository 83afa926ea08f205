// Detection of the companion components the application works with: the
// Haali splitter (while the setup items run), and the LAV filters, tsMuxeR,
// MKVToolnix and the FreeSat/Freeview EPG tables (for the download offer).
// Each routine looks afresh; missing keys, values and files answer false.
#include <exception>

#include "platform/wide_text.h"
#include "setup/installer.h"
#include "system/registry_keys.h"

namespace setup {

namespace {

// True when the key exists and opens for reading.
bool KeyExists(sys::Registry& registry, sys::Hive hive, const std::wstring& path) {
  return registry.Open(hive, path, keys::kRead, false) != nullptr;
}

}  // namespace

bool TDataModule1::HaaliSplitterInstalled() {
  const bool wow64 = IsWow64();
  const std::wstring haaliKey = wow64 ? keys::kHaaliKeyWow64 : keys::kHaaliKey;
  const std::wstring serverKey = wow64 ? keys::kHaaliServerKeyWow64 : keys::kHaaliServerKey;
  if (!KeyExists(os.registry, sys::Hive::LocalMachine, haaliKey) ||
      !KeyExists(os.registry, sys::Hive::LocalMachine, serverKey)) {
    return false;
  }
  auto haali = os.registry.Open(sys::Hive::LocalMachine, haaliKey, keys::kRead, false);
  if (!haali || !haali->ValueExists(keys::kHaaliDirValue)) return false;
  // Used as read: a folder ending in a backslash gives a doubled one, which
  // the file system accepts.
  const std::wstring folder = haali->ReadString(keys::kHaaliDirValue);
  return os.files.DirectoryExists(folder) && os.files.FileExists(folder + L"\\splitter.ax") &&
         os.files.FileExists(folder + L"\\ts.dll");
}

bool TDataModule1::HaaliInstallSuppressed() {
  auto install = os.registry.Open(sys::Hive::CurrentUser, keys::kInstallKey, keys::kRead, false);
  if (!install || !install->ValueExists(keys::kNoHaaliInstallValue)) return false;
  return install->ReadInteger(keys::kNoHaaliInstallValue) != 0;  // another type raises
}

std::wstring TDataModule1::ReadHaaliInstallDir() {
  const std::wstring haaliKey = IsWow64() ? keys::kHaaliKeyWow64 : keys::kHaaliKey;
  auto haali = os.registry.Open(sys::Hive::LocalMachine, haaliKey, keys::kRead, false);
  if (!haali || !haali->ValueExists(keys::kHaaliDirValue)) return {};
  return haali->ReadString(keys::kHaaliDirValue);
}

void TDataModule1::StoreHaaliInstallDir(const std::wstring& folder) {
  const std::wstring productKey = ProductKeyPath();
  auto product = os.registry.Open(sys::Hive::LocalMachine, productKey, keys::kFullAccess, true);
  if (!product) return;
  product->WriteString(keys::kHaaliInstallDirValue, folder);  // even when empty
  LogValueWritten(sys::Hive::LocalMachine, productKey, keys::kHaaliInstallDirValue, Quoted(folder));
}

bool TDataModule1::LavFiltersInstalled() {
  if (!InstalledPrograms || !InstalledPrograms->Active()) return false;
  try {
    return InstalledPrograms->CountOf(L"lav filters") > 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool TDataModule1::TsMuxerInstalled() {
  try {
    if (!RegValueExists(sys::Hive::CurrentUser, keys::kSettingsKey, keys::kTsMuxerPathValue)) return false;
    // The recorded path names the program; only its folder is trusted.
    const std::wstring path = ReadRegValue(sys::Hive::CurrentUser, keys::kSettingsKey, keys::kTsMuxerPathValue);
    return os.files.FileExists(WithTrailingBackslash(FolderPart(path)) + L"tsMuxeR.exe");
  } catch (const std::exception&) {
    return false;
  }
}

bool TDataModule1::MkvToolnixInstalled() {
  try {
    // Without an App Paths entry, only a recorded folder can tell; the
    // installed-programs list is then not consulted.
    if (ReadRegValue(sys::Hive::LocalMachine, keys::kMmgAppPathKey, L"").empty() &&
        !os.files.DirectoryExists(
            ReadRegValue(sys::Hive::CurrentUser, keys::kSettingsKey, keys::kMkvToolnixPathValue))) {
      return false;
    }
    const std::wstring folder = ReadRegValue(sys::Hive::CurrentUser, keys::kSettingsKey, keys::kMkvToolnixPathValue);
    if (os.files.DirectoryExists(folder) && os.files.FileExists(WithTrailingBackslash(folder) + L"mkvmerge.exe")) {
      return true;
    }
    if (InstalledPrograms && InstalledPrograms->Active()) return InstalledPrograms->CountOf(L"mkvtoolnix") > 0;
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool TDataModule1::FreeSatTablesPresent() {
  // The recorded install folder ends with a backslash; no separator is added.
  const std::wstring folder = ReadInstallDir();
  return os.files.FileExists(folder + L"freesat.t1") && os.files.FileExists(folder + L"freesat.t2");
}

}  // namespace setup
