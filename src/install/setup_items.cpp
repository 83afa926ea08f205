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

}  // namespace

ItemsOutcome RunSetupItems(const InstallContext& run, system::InfoChannel& info, const ItemsToRun& what,
                           std::set<std::wstring>& createdDataFolders) {
  platform::Platform& os = run.os;
  ItemsOutcome outcome;
  const auto stop = [&outcome] {
    outcome.completed = false;
    return outcome;
  };
  const auto runAndWait = [&](const std::wstring& command, const std::wstring& parameters,
                              const std::wstring& application = {}) {
    return RunAndWait(os, run.log, info, command, parameters, platform::kShowHidden, application);
  };
  for (const std::size_t i : package::RunSequence(what.items)) {
    const package::SetupRecord& item = what.items[i];
    const std::wstring name = platform::FileNamePart(os.session.AnsiToWide(item.FileName.bytes()));
    const std::wstring path = what.unpackFolder + name;
    const bool splitter = platform::LowerAscii(name) == kSplitterInstaller;
    const std::wstring label = L"Item " + std::to_wstring(i + 1) + L" " + platform::Quoted(name) + L", kind " +
                               std::to_wstring(item.Kind) + L" (" +
                               std::wstring(package::ItemKindOf(item.Kind).logName) + L")";

    const bool selected = i < what.selected.size() && what.selected[i];
    if (item.Optional != 0 && !selected) {
      run.log.Write(label + L": skipped, not selected");
      continue;
    }
    run.log.Write(label);
    // Every item but those that do nothing uses its unpacked file: the
    // folder it lies in must still be the one it was unpacked into.
    const bool usesFile = package::UsesFile(package::ItemKindOf(item.Kind));
    if (usesFile && what.unpackFolderInPlace && !what.unpackFolderInPlace()) {
      run.log.Write(label + L": the unpack folder is no longer the one the files were unpacked into, the "
                            L"installation stops");
      return stop();
    }

    const std::wstring parameters = os.session.AnsiToWide(item.Parameters.bytes());
    switch (item.Kind) {
      case package::kKindRun: {
        if (splitter) {
          // Both tests are always asked, in this order.
          const bool installed = AnswerOrFalse([&] { return system::HaaliSplitterInstalled(os); });
          const bool suppressed = AnswerOrFalse([&] { return system::HaaliInstallSuppressed(os.registry); });
          if (installed || suppressed) {
            run.log.Write(label + L": skipped, the Haali splitter is installed or its installation is turned off");
            break;
          }
        }
        if (runAndWait(L"\"" + LaunchablePath(run, path, label) + L"\"", parameters) != 0) {
          if (item.AbortOnFailure != 0) {
            run.log.Write(label + L": failed, the installation stops");
            return stop();
          }
          break;
        }
        if (splitter) {
          try {
            system::StoreHaaliInstallDir(os, run.log, system::ReadHaaliInstallDir(os));
          } catch (const std::exception&) {
          }
        }
        break;
      }
      case package::kKindMsi: {
        std::wstring command = L"msiexec /i \"" + LaunchablePath(run, path, label) + L"\"";
        if (what.updateMode) command += L" /qb APPLICATIONFOLDER=\"" + system::ReadInstallDir(os) + L"\"";
        if (what.installerLog) {
          const std::wstring logFolder = ProductDataFolder(os.files);
          // Windows Installer refuses to start when the log's folder is
          // missing, as it is on a machine that never had the application.
          // A folder not safe to write into gets no log; the item still runs.
          if (!logFolder.empty() && PrepareDataFolder(run, createdDataFolders, logFolder)) {
            command += L" /L*V \"" + LaunchablePath(run, logFolder, label + L", its log folder", 12) + L"\\install.log\"";
          } else {
            run.log.Write(label + L": no Windows Installer log, its folder is not safe to write into");
          }
        }
        // Windows Installer is started from the system folder by its full
        // path, never looked up beside the setup file or in the current folder.
        const std::wstring msiexec = GetSpecialFolder(os.files, CSIDL_SYSTEM) + L"\\msiexec.exe";
        const std::uint32_t code = runAndWait(command, parameters, msiexec);
        if (IsRestartCode(code)) {
          // Installed all the same; the restart is the user's to make.
          outcome.restartNeeded = true;
          run.log.Write(label + L": installed, Windows Installer asks for a restart");
        } else if (code != 0 && item.AbortOnFailure != 0) {
          run.log.Write(label + L": failed, the installation stops");
          return stop();
        }
        break;
      }
      case package::kKindCopy:
      case package::kKindCopyKeep: {
        std::wstring destination;
        try {
          const std::wstring target =
              package::WithBackslashes(ExpandFolderPlaceholders(os.files, platform::WithTrailingBackslash(package::WithBackslashes(parameters))));
          if (!package::IsAbsoluteFolder(target)) {
            // A folder placeholder the system could not resolve, or a
            // relative text: nothing is written beside the setup file or on
            // the current drive's root. The item fails as a copy would.
            run.log.Write(label + L": not copied, the target folder " + platform::Quoted(target) + L" (from " + platform::Quoted(parameters) +
                    L") is no absolute path; a folder placeholder may have found no folder");
            if (item.AbortOnFailure != 0) {
              run.log.Write(label + L": failed, the installation stops");
              return stop();
            }
            break;
          }
          if (!PrepareDataFolder(run, createdDataFolders, target))
            throw std::runtime_error("the folder " + platform::WideToUtf8(platform::Quoted(target)) + " is not safe to write into");
          // A run with administrator rights holds the checked folder while
          // it writes, and makes sure it is still where it was checked.
          std::unique_ptr<platform::HeldFolder> targetHold;
          if (os.machine.AdministratorsGroupEnabled()) {
            targetHold = HoldCheckedFolder(run, target);
            if (!targetHold)
              throw std::runtime_error("the folder " + platform::WideToUtf8(platform::Quoted(target)) + " is not where it was checked");
          }
          destination = target + name;
          // A copy that fails (missing source, target in use or kept) is no
          // error; a full disk is, and the target stays as it was.
          const CopyOutcome copy = CopyIntoPlace(
              os.files, os.machine.RandomNumber(), path, destination, package::ItemKindOf(item.Kind).replacesExisting);
          run.log.Write(label + (copy.copied ? L": copied to " : L": not copied to ") + platform::Quoted(destination) +
                  (copy.why.empty() ? L"" : L": " + copy.why));
        } catch (const std::exception& error) {
          if (const auto* failed = dynamic_cast<const platform::FileError*>(&error);
              failed != nullptr && IsDiskFull(*failed)) {
            outcome.failureDetail = FailedWriteNote(*failed, destination.empty() ? failed->Path() : destination);
          }
          run.log.Write(label + L": copy failed, the installation stops: " + platform::Utf8ToWide(error.what()));
          return stop();
        }
        break;
      }
      default:
        break;  // nothing to do for other kinds
    }
  }
  return outcome;
}

}  // namespace setup::install
