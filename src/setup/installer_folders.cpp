// The installer object's folder routines: each hands the run's values to
// install/ (folders, private folder, data folders, a full disk) and keeps
// what comes back.
#include "install/data_folders.h"
#include "install/disk_full.h"
#include "install/folders.h"
#include "install/private_temp_folder.h"
#include "setup/installer.h"

namespace setup {

std::wstring TDataModule1::GetTempFolder() { return install::GetTempFolder(os.files); }

std::wstring TDataModule1::GetSpecialFolder(int csidl) { return install::GetSpecialFolder(os.files, csidl); }

std::wstring TDataModule1::GetCommonAppDataFolder() { return install::GetCommonAppDataFolder(os.files); }

std::wstring TDataModule1::ProductDataFolder() { return install::ProductDataFolder(os.files); }

std::wstring TDataModule1::ExpandFolderPlaceholders(const std::wstring& text) {
  return install::ExpandFolderPlaceholders(os.files, text);
}

bool TDataModule1::CreatePrivateTempFolder() {
  std::optional<install::PrivateFolder> made = install::CreatePrivateTempFolder(Context(), SetupItems, UserTempFolder);
  if (!made) return false;
  privateFolder_ = std::move(*made);
  return true;
}

void TDataModule1::RemovePrivateTempFolder() { install::RemovePrivateTempFolder(os.files, privateFolder_); }

bool TDataModule1::FitsForPrograms(const std::wstring& parent) {
  return install::FitsForPrograms(os.session, SetupItems, parent);
}

void TDataModule1::RemoveStalePrivateFolders(const std::wstring& parent) {
  install::RemoveStalePrivateFolders(Context(), parent);
}

bool TDataModule1::PrepareDataFolder(const std::wstring& folder) {
  return install::PrepareDataFolder(Context(), CreatedDataFolders, folder);
}

std::wstring TDataModule1::TrustedBaseOf(const std::wstring& target) { return install::TrustedBaseOf(os.files, target); }

void TDataModule1::NoteFailedWrite(const platform::FileError& error, const std::wstring& file) {
  FailureDetail = install::FailedWriteNote(error, file);
}

}  // namespace setup
