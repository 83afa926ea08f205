// The installer object's unpack routines: each hands the file table, the
// unpack folder and the held files to install/unpack.h, the progress to the
// run's conversation.
#include "install/unpack.h"
#include "package/header_text.h"
#include "setup/installer.h"

namespace setup {

void TDataModule1::UnpackStoredFiles(install::UnpackProgress* progress) {
  install::UnpackStoredFiles(os, SetupFile.get(), {FileTable, TempFolder(), privateFolder_.checked}, HeldUnpackedFiles, progress);
}

void TDataModule1::UnpackPackedFiles(install::UnpackProgress* progress) {
  install::UnpackPackedFiles(os, SetupFile.get(), {FileTable, TempFolder(), privateFolder_.checked}, HeldUnpackedFiles, progress);
}

void TDataModule1::DeleteUnpackedFiles() { install::DeleteUnpackedFiles(os, {FileTable, TempFolder()}, HeldUnpackedFiles); }

std::unique_ptr<platform::OutputFile> TDataModule1::CreateUnpackedFile(const std::wstring& path) {
  return install::CreateUnpackedFile(os.files, HeldUnpackedFiles, path);
}

void TDataModule1::HoldUnpackedFile(const std::wstring& path, const platform::FileIdentity& written) {
  install::HoldUnpackedFile(os.files, HeldUnpackedFiles, path, written);
}

void TDataModule1::UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack) {
  talk_->Unpack(FileTable, package::HeaderText(os.session, PackageHeader.Title), UpdateMode(), unpack);
}

}  // namespace setup
