// The setup-items runner: starts, installs or copies the unpacked files as
// the package's setup-item table says, in order of the items' order numbers.
#pragma once
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "install/install_context.h"
#include "package/records.h"
#include "system/info_channel.h"

namespace setup::install {

// Windows Installer's two ways of saying "installed, but restart".
inline constexpr unsigned kMsiRestartRequired = 3010;    // ERROR_SUCCESS_REBOOT_REQUIRED
inline constexpr unsigned kMsiRestartInitiated = 1641;   // ERROR_SUCCESS_REBOOT_INITIATED

// What the runner reads of the run.
struct ItemsToRun {
  const std::vector<package::SetupRecord>& items;                // in the package's order
  const std::array<bool, package::kMaxEntries>& selected;        // ticked optional items, by position
  std::wstring unpackFolder;  // where the files were unpacked, with its backslash
  bool updateMode = false;    // an update run: Windows Installer packages get the recorded install folder
  bool installerLog = false;  // the log switch: Windows Installer writes its verbose log too
  // Asked before each item that uses an unpacked file: false when the
  // unpack folder no longer lies where it was made (it is logged), which
  // stops the run. None: always in place.
  std::function<bool()> unpackFolderInPlace;
};

// How the items went.
struct ItemsOutcome {
  bool completed = true;       // false when an item's failure stopped the run
  bool restartNeeded = false;  // a Windows Installer item asked for a restart
  std::wstring failureDetail;  // the file that could not be written and why, when the disk filled
};

// Runs the items in order; programs that cannot start are told through
// `info`. Folders it makes below the common application-data folder are
// added to `createdDataFolders` (install/data_folders.h).
ItemsOutcome RunSetupItems(const InstallContext& run, system::InfoChannel& info, const ItemsToRun& what,
                           std::set<std::wstring>& createdDataFolders);

}  // namespace setup::install
