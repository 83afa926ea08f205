// The installer object's window routines: the welcome screen, the Install
// Options dialog and the download offer, each asked of the run's
// conversation with the package's values; the selection comes back.
#include "setup/installer.h"
#include "ui/download_dialog.h"
#include "ui/install_options.h"

namespace setup {

std::optional<bool> TDataModule1::ShowWelcomeScreen() { return talk_.ShowWelcome(PictureStream, PackageHeader); }

int TDataModule1::CountOptionalItems() { return ui::CountOptionalItems(SetupItems); }

bool TDataModule1::ShowInstallOptions() {
  SelectedItems.fill(false);
  const std::optional<ui::ItemSelection> chosen = talk_.ChooseItems(SetupItems, PackageHeader);
  if (!chosen) return false;
  SelectedItems = *chosen;
  return true;
}

void TDataModule1::ShowDownloadDialog() {
  talk_.OfferDownloads({os_, log_, talk_, InstalledPrograms, CreatedDataFolders});
}

}  // namespace setup
