// The installer object's window routines: the welcome screen, the Install
// Options dialog and the download offer, each handed to ui/ with the
// package's values; the selection comes back.
#include "setup/installer.h"
#include "ui/download_dialog.h"
#include "ui/install_options.h"
#include "ui/welcome_screen.h"

namespace setup {

bool TDataModule1::ShowWelcomeScreen() { return ui::ShowWelcomeScreen(os, PictureStream, PackageHeader); }

int TDataModule1::CountOptionalItems() { return ui::CountOptionalItems(SetupItems); }

bool TDataModule1::ShowInstallOptions() {
  SelectedItems.fill(false);
  const std::optional<ui::ItemSelection> ticked = ui::ShowInstallOptions(os, SetupItems, PackageHeader);
  if (!ticked) return false;
  SelectedItems = *ticked;
  return true;
}

void TDataModule1::SelectDefaultItems() { SelectedItems = ui::DefaultSelection(SetupItems); }

bool TDataModule1::IsOnline() { return ui::IsOnline(os.machine); }

void TDataModule1::ShowDownloadDialog() { ui::ShowDownloadDialog(Downloads()); }

bool TDataModule1::RunPluginSetup(const std::wstring& toolLine) { return ui::RunPluginSetup(Downloads(), toolLine); }

ui::DownloadContext TDataModule1::Downloads() {
  return {os, *log_, *talk_, InstalledPrograms, CreatedDataFolders};
}

}  // namespace setup
