// The setup-items runner (see setup_items.h).
#include "install/setup_items.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/copy_into_place.h"
#include "install/data_folders.h"
#include "install/disk_full.h"
#include "install/folders.h"
#include "install/launchable_path.h"
#include "install/shell_folders.h"
#include "package/folder_placeholders.h"
#include "package/item_kinds.h"
#include "package/run_order.h"
#include "platform/wide_text.h"
#include "system/companions.h"
#include "system/process_runner.h"
#include "system/registry_values.h"

namespace setup::install {
namespace {

// The Haali splitter's installer, as the package carries it.
constexpr std::wstring_view kSplitterInstaller = L"matroskasplitter.exe";

// Windows Installer reports success with a restart still to come by 3010
// (restart needed) or 1641 (restart started).
bool IsRestartCode(std::uint32_t code) { return code == kMsiRestartRequired || code == kMsiRestartInitiated; }

// Asks a yes/no test whose error counts as no.
template <typename Test>
bool AnswerOrFalse(Test test) {
  try {
    return test();
  } catch (const std::exception&) {
    return false;
  }
}

// One item as its kind's function sees it: the run, the item, and the
// names derived from it once for every kind.
struct ItemAtHand {
  const InstallContext& run;
  system::InfoChannel& info;
  const ItemsToRun& what;
  std::set<std::wstring>& createdDataFolders;
  const package::SetupRecord& item;
  std::wstring name;        // the item's file name
  std::wstring path;        // its unpacked file
  std::wstring label;       // how the log names it
  std::wstring parameters;  // its parameter text
};

// Starts a program hidden and waits for its exit code.
std::uint32_t RunHiddenAndWait(const ItemAtHand& at, const std::wstring& command, const std::wstring& application = {}) {
  return RunAndWait(at.run.os, at.run.log, at.info, command, at.parameters, platform::kShowHidden, application);
}

// Logs that a failed item stops the installation; false, which stops it.
bool StopsTheInstallation(const ItemAtHand& at) {
  at.run.log.Write(at.label + L": failed, the installation stops");
  return false;
}

// A program item: started and waited for. The Haali splitter's installer is
// skipped when the splitter is present or its installation turned off, and
// records the splitter's folder after it ran. False when its failure stops
// the installation.
bool RunProgramItem(const ItemAtHand& at) {
  platform::Platform& os = at.run.os;
  const bool splitter = platform::LowerAscii(at.name) == kSplitterInstaller;
  if (splitter) {
    // Both tests are always asked, in this order.
    const bool installed = AnswerOrFalse([&] { return system::HaaliSplitterInstalled(os); });
    const bool suppressed = AnswerOrFalse([&] { return system::HaaliInstallSuppressed(os.registry); });
    if (installed || suppressed) {
      at.run.log.Write(at.label + L": skipped, the Haali splitter is installed or its installation is turned off");
      return true;
    }
  }
  if (RunHiddenAndWait(at, L"\"" + LaunchablePath(at.run, at.path, at.label) + L"\"") != 0) {
    return at.item.AbortOnFailure != 0 ? StopsTheInstallation(at) : true;
  }
  if (splitter) {
    try {
      system::StoreHaaliInstallDir(os, at.run.log, system::ReadHaaliInstallDir(os));
    } catch (const std::exception&) {
    }
  }
  return true;
}

// A Windows Installer item: msiexec from the system folder on the unpacked
// package, in an update run into the recorded install folder, with its
// verbose log when the log switch asks for it. A restart it asks for is
// noted in `outcome`. False when its failure stops the installation.
bool RunMsiItem(const ItemAtHand& at, ItemsOutcome& outcome) {
  platform::Platform& os = at.run.os;
  std::wstring command = L"msiexec /i \"" + LaunchablePath(at.run, at.path, at.label) + L"\"";
  if (at.what.updateMode) command += L" /qb APPLICATIONFOLDER=\"" + system::ReadInstallDir(os) + L"\"";
  if (at.what.installerLog) {
    const std::wstring logFolder = ProductDataFolder(os.files);
    // Windows Installer refuses to start when the log's folder is
    // missing, as it is on a machine that never had the application.
    // A folder not safe to write into gets no log; the item still runs.
    if (!logFolder.empty() && PrepareDataFolder(at.run, at.createdDataFolders, logFolder)) {
      command += L" /L*V \"" + LaunchablePath(at.run, logFolder, at.label + L", its log folder", 12) + L"\\install.log\"";
    } else {
      at.run.log.Write(at.label + L": no Windows Installer log, its folder is not safe to write into");
    }
  }
  // Windows Installer is started from the system folder by its full
  // path, never looked up beside the setup file or in the current folder.
  const std::wstring msiexec = GetSpecialFolder(os.files, CSIDL_SYSTEM) + L"\\msiexec.exe";
  const std::uint32_t code = RunHiddenAndWait(at, command, msiexec);
  if (IsRestartCode(code)) {
    // Installed all the same; the restart is the user's to make.
    outcome.restartNeeded = true;
    at.run.log.Write(at.label + L": installed, Windows Installer asks for a restart");
  } else if (code != 0 && at.item.AbortOnFailure != 0) {
    return StopsTheInstallation(at);
  }
  return true;
}

// A copy item (replacing, or keeping an existing file): the unpacked file
// copied into the folder its parameters name. A full disk is noted in
// `outcome`. False when its failure stops the installation.
bool RunCopyItem(const ItemAtHand& at, ItemsOutcome& outcome) {
  platform::Platform& os = at.run.os;
  std::wstring destination;
  try {
    const std::wstring target = package::WithBackslashes(
        ExpandFolderPlaceholders(os.files, platform::WithTrailingBackslash(package::WithBackslashes(at.parameters))));
    if (!package::IsAbsoluteFolder(target)) {
      // A folder placeholder the system could not resolve, or a
      // relative text: nothing is written beside the setup file or on
      // the current drive's root. The item fails as a copy would.
      at.run.log.Write(at.label + L": not copied, the target folder " + platform::Quoted(target) + L" (from " +
                       platform::Quoted(at.parameters) + L") is no absolute path; a folder placeholder may have found no folder");
      return at.item.AbortOnFailure != 0 ? StopsTheInstallation(at) : true;
    }
    if (!PrepareDataFolder(at.run, at.createdDataFolders, target))
      throw std::runtime_error("the folder " + platform::WideToUtf8(platform::Quoted(target)) + " is not safe to write into");
    // A run with administrator rights holds the checked folder while
    // it writes, and makes sure it is still where it was checked.
    std::unique_ptr<platform::HeldFolder> targetHold;
    if (os.machine.AdministratorsGroupEnabled()) {
      targetHold = HoldCheckedFolder(at.run, target);
      if (!targetHold) throw std::runtime_error("the folder " + platform::WideToUtf8(platform::Quoted(target)) + " is not where it was checked");
    }
    destination = target + at.name;
    // A copy that fails (missing source, target in use or kept) is no
    // error; a full disk is, and the target stays as it was.
    const CopyOutcome copy =
        CopyIntoPlace(os.files, os.machine.RandomNumber(), at.path, destination,
                      package::ItemKindOf(at.item.Kind).replacesExisting);
    at.run.log.Write(at.label + (copy.copied ? L": copied to " : L": not copied to ") + platform::Quoted(destination) +
                     (copy.why.empty() ? L"" : L": " + copy.why));
  } catch (const std::exception& error) {
    if (const auto* failed = dynamic_cast<const platform::FileError*>(&error); failed != nullptr && IsDiskFull(*failed)) {
      outcome.failureDetail = FailedWriteNote(*failed, destination.empty() ? failed->Path() : destination);
    }
    at.run.log.Write(at.label + L": copy failed, the installation stops: " + platform::Utf8ToWide(error.what()));
    return false;
  }
  return true;
}

}  // namespace

ItemsOutcome RunSetupItems(const InstallContext& run, system::InfoChannel& info, const ItemsToRun& what,
                           std::set<std::wstring>& createdDataFolders) {
  platform::Platform& os = run.os;
  ItemsOutcome outcome;
  for (const std::size_t i : package::RunSequence(what.items)) {
    const package::SetupRecord& item = what.items[i];
    const package::ItemKindFacts& kind = package::ItemKindOf(item.Kind);
    const std::wstring name = platform::FileNamePart(os.session.AnsiToWide(item.FileName.bytes()));
    const std::wstring label = L"Item " + std::to_wstring(i + 1) + L" " + platform::Quoted(name) + L", kind " +
                               std::to_wstring(item.Kind) + L" (" + std::wstring(kind.logName) + L")";

    const bool selected = i < what.selected.size() && what.selected[i];
    if (item.Optional != 0 && !selected) {
      run.log.Write(label + L": skipped, not selected");
      continue;
    }
    run.log.Write(label);
    // The folder an item's unpacked file lies in must still be the one it
    // was unpacked into.
    if (package::UsesFile(kind) && what.unpackFolderInPlace && !what.unpackFolderInPlace()) {
      run.log.Write(label + L": the unpack folder is no longer the one the files were unpacked into, the "
                            L"installation stops");
      outcome.completed = false;
      return outcome;
    }

    const ItemAtHand at{run,  info,          what, createdDataFolders, item, name, what.unpackFolder + name,
                        label, os.session.AnsiToWide(item.Parameters.bytes())};
    bool goOn = true;
    switch (item.Kind) {
      case package::kKindRun:
        goOn = RunProgramItem(at);
        break;
      case package::kKindMsi:
        goOn = RunMsiItem(at, outcome);
        break;
      case package::kKindCopy:
      case package::kKindCopyKeep:
        goOn = RunCopyItem(at, outcome);
        break;
      default:
        break;  // nothing to do for other kinds
    }
    if (!goOn) {
      outcome.completed = false;
      return outcome;
    }
  }
  return outcome;
}

}  // namespace setup::install
