// The installer object's setup-items routine: the items, the selection,
// the unpack folder and the switches go to install/setup_items.h; the
// restart request and the failure note come back.
#include "install/private_temp_folder.h"
#include "install/setup_items.h"
#include "setup/installer.h"

namespace setup {

bool TDataModule1::RunSetupItems() {
  install::ItemsToRun what{SetupItems, SelectedItems, TempFolder(), UpdateMode(), Switches.Log, {}};
  what.unpackFolderInPlace = [this] { return install::PrivateFolderInPlace(Context(), privateFolder_); };
  const install::ItemsOutcome outcome = install::RunSetupItems(Context(), talk_, what, CreatedDataFolders);
  if (outcome.restartNeeded) RestartNeeded = true;
  if (!outcome.failureDetail.empty()) FailureDetail = outcome.failureDetail;
  return outcome.completed;
}

}  // namespace setup
