// The setup-items runner: starts, installs or copies the unpacked files as
// the package's setup-item table says, in order of the items' order numbers.
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/copy_into_place.h"
#include "install/disk_full.h"
#include "install/launchable_path.h"
#include "install/make_folders.h"
#include "install/shell_folders.h"
#include "package/folder_placeholders.h"
#include "package/run_order.h"
#include "platform/wide_text.h"
#include "setup/installer.h"
#include "system/stored_texts.h"

namespace setup {
namespace {

// The Haali splitter's installer, as the package carries it.
constexpr std::wstring_view kSplitterInstaller = L"matroskasplitter.exe";

// How the log names an item's kind.
std::wstring KindName(std::uint32_t kind) {
  switch (kind) {
    case package::kKindRun:
      return L"kind 1 (program)";
    case package::kKindMsi:
      return L"kind 2 (Windows Installer)";
    case package::kKindCopy:
      return L"kind 3 (copy)";
    case package::kKindCopyKeep:
      return L"kind 4 (copy, keep an existing file)";
    default:
      return L"kind " + std::to_wstring(kind) + L" (nothing to do)";
  }
}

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

std::wstring TDataModule1::LaunchablePath(const std::wstring& path, const std::wstring& label, std::size_t reserve) {
  if (path.size() + reserve < install::kLongestLaunchablePath) return path;
  const std::wstring shortPath = os.files.ShortPath(path);
  if (shortPath.empty() || shortPath.size() + reserve >= install::kLongestLaunchablePath) {
    LogStep(label + L": the path is " + std::to_wstring(path.size()) +
            L" characters long and has no short form; it is used as it is");
    return path;
  }
  LogStep(label + L": the path is " + std::to_wstring(path.size()) + L" characters long; its short form " +
          Quoted(shortPath) + L" is used");
  return shortPath;
}

bool TDataModule1::RunSetupItems() {
  for (const std::size_t i : package::RunSequence(SetupItems)) {
    const package::SetupRecord& item = SetupItems[i];
    const std::wstring name = FileNamePart(os.session.AnsiToWide(item.FileName.bytes()));
    const std::wstring path = TempFolder + name;
    const bool splitter = LowerAscii(name) == kSplitterInstaller;
    const std::wstring label = L"Item " + std::to_wstring(i + 1) + L" " + Quoted(name) + L", " + KindName(item.Kind);

    const bool selected = i < SelectedItems.size() && SelectedItems[i];
    if (item.Optional != 0 && !selected) {
      LogStep(label + L": skipped, not selected");
      continue;
    }
    LogStep(label);

    const std::wstring parameters = os.session.AnsiToWide(item.Parameters.bytes());
    switch (item.Kind) {
      case package::kKindRun: {
        if (splitter) {
          // Both tests are always asked, in this order.
          const bool installed = AnswerOrFalse([&] { return HaaliSplitterInstalled(); });
          const bool suppressed = AnswerOrFalse([&] { return HaaliInstallSuppressed(); });
          if (installed || suppressed) {
            LogStep(label + L": skipped, the Haali splitter is installed or its installation is turned off");
            break;
          }
        }
        if (RunAndWait(L"\"" + LaunchablePath(path, label) + L"\"", parameters, sys::kShowHidden) != 0) {
          if (item.AbortOnFailure != 0) {
            LogStep(label + L": failed, the installation stops");
            return false;
          }
          break;
        }
        if (splitter) {
          try {
            StoreHaaliInstallDir(ReadHaaliInstallDir());
          } catch (const std::exception&) {
          }
        }
        break;
      }
      case package::kKindMsi: {
        std::wstring command = L"msiexec /i \"" + LaunchablePath(path, label) + L"\"";
        if (UpdateMode) command += L" /qb APPLICATIONFOLDER=\"" + ReadInstallDir() + L"\"";
        if (Switches.Log) {
          const std::wstring logFolder = ProductDataFolder();
          // Windows Installer refuses to start when the log's folder is
          // missing, as it is on a machine that never had the application.
          // A folder not safe to write into gets no log; the item still runs.
          if (!logFolder.empty() && PrepareDataFolder(logFolder)) {
            command += L" /L*V \"" + LaunchablePath(logFolder, label + L", its log folder", 12) + L"\\install.log\"";
          } else {
            LogStep(label + L": no Windows Installer log, its folder is not safe to write into");
          }
        }
        // Windows Installer is started from the system folder by its full
        // path, never looked up beside the setup file or in the current folder.
        const std::wstring msiexec = GetSpecialFolder(install::CSIDL_SYSTEM) + L"\\msiexec.exe";
        const std::uint32_t code = RunAndWait(command, parameters, sys::kShowHidden, msiexec);
        if (IsRestartCode(code)) {
          // Installed all the same; the restart is the user's to make.
          RestartNeeded = true;
          LogStep(label + L": installed, Windows Installer asks for a restart");
        } else if (code != 0 && item.AbortOnFailure != 0) {
          LogStep(label + L": failed, the installation stops");
          return false;
        }
        break;
      }
      case package::kKindCopy:
      case package::kKindCopyKeep: {
        std::wstring destination;
        try {
          const std::wstring target = ExpandFolderPlaceholders(WithTrailingBackslash(parameters));
          if (!package::IsAbsoluteFolder(target)) {
            // A folder placeholder the system could not resolve, or a
            // relative text: nothing is written beside the setup file or on
            // the current drive's root. The item fails as a copy would.
            LogStep(label + L": not copied, the target folder " + Quoted(target) + L" (from " + Quoted(parameters) +
                    L") is no absolute path; a folder placeholder may have found no folder");
            if (item.AbortOnFailure != 0) {
              LogStep(label + L": failed, the installation stops");
              return false;
            }
            break;
          }
          if (!PrepareDataFolder(target))
            throw std::runtime_error("the folder " + WideToUtf8(Quoted(target)) + " is not safe to write into");
          destination = target + name;
          // A copy that fails (missing source, target in use or kept) is no
          // error; a full disk is, and the target stays as it was.
          const install::CopyOutcome copy = install::CopyIntoPlace(
              os.files, os.machine.RandomNumber(), path, destination, item.Kind == package::kKindCopy);
          LogStep(label + (copy.copied ? L": copied to " : L": not copied to ") + Quoted(destination) +
                  (copy.why.empty() ? L"" : L": " + copy.why));
        } catch (const std::exception& error) {
          if (const auto* failed = dynamic_cast<const sys::FileError*>(&error);
              failed != nullptr && install::IsDiskFull(*failed)) {
            NoteFailedWrite(*failed, destination.empty() ? failed->Path() : destination);
          }
          LogStep(label + L": copy failed, the installation stops: " + Utf8ToWide(error.what()));
          return false;
        }
        break;
      }
      default:
        break;  // nothing to do for other kinds
    }
  }
  return true;
}

}  // namespace setup
