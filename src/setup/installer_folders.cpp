// The installer object's folder routines: each hands the run's values to
// install/ (the private folder, data folders, a full disk) and keeps what
// comes back.
#include "install/data_folders.h"
#include "install/disk_full.h"
#include "install/private_temp_folder.h"
#include "setup/installer.h"

namespace setup {

bool TDataModule1::CreatePrivateTempFolder() {
  std::optional<install::PrivateFolder> made = install::CreatePrivateTempFolder(Context(), SetupItems, UserTempFolder);
  if (!made) return false;
  privateFolder_ = std::move(*made);
  return true;
}

void TDataModule1::RemovePrivateTempFolder() { install::RemovePrivateTempFolder(os_.files, privateFolder_); }

bool TDataModule1::PrepareDataFolder(const std::wstring& folder) {
  return install::PrepareDataFolder(Context(), CreatedDataFolders, folder);
}

void TDataModule1::NoteFailedWrite(const platform::FileError& error, const std::wstring& file) {
  FailureDetail = install::FailedWriteNote(error, file);
}

}  // namespace setup
