// The installer object's unpack routines: each hands the file table, the
// unpack folder and the held files to install/unpack.h, the progress to the
// run's conversation.
#include "install/unpack.h"
#include "package/header_text.h"
#include "setup/installer.h"

namespace setup {

void TDataModule1::UnpackStoredFiles(install::UnpackProgress& progress) {
  install::UnpackStoredFiles(os_, SetupFile.get(), {FileTable, TempFolder(), privateFolder_.checked}, HeldUnpackedFiles, &progress);
}

void TDataModule1::UnpackPackedFiles(install::UnpackProgress& progress) {
  install::UnpackPackedFiles(os_, SetupFile.get(), {FileTable, TempFolder(), privateFolder_.checked}, HeldUnpackedFiles, &progress);
}

void TDataModule1::DeleteUnpackedFiles() { install::DeleteUnpackedFiles(os_, {FileTable, TempFolder()}, HeldUnpackedFiles); }

void TDataModule1::UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack) {
  talk_.Unpack(FileTable, package::HeaderText(os_.session, PackageHeader.Title), UpdateMode(), unpack);
}

}  // namespace setup
