// The setup-items runner: starts, installs or copies the unpacked files as
// the package's setup-item table says, in order of the items' order numbers.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "install/shell_folders.h"
#include "package/run_order.h"
#include "setup/installer.h"
#include "setup/stored_texts.h"
#include "system/wide_text.h"

namespace setup {
namespace {

// What a setup item does with its file.
// The Haali splitter's installer, as the package carries it.
constexpr std::wstring_view kSplitterInstaller = L"matroskasplitter.exe";

// Creates a folder with all its missing parents, one level at a time.
// Failures are left for the later copy to run into.
void ForceDirectories(sys::FileSystem& files, std::wstring folder) {
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  if (folder.empty() || folder.back() == L':' || files.DirectoryExists(folder)) return;
  const std::wstring parent = FolderPart(folder);
  if (!parent.empty()) ForceDirectories(files, parent);
  files.CreateDirectory(folder);
}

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

bool TDataModule1::RunSetupItems() {
  for (const std::size_t i : package::RunSequence(SetupItems)) {
    const package::SetupRecord& item = SetupItems[i];
    const std::wstring name = FileNamePart(os.session.AnsiToWide(item.FileName.bytes()));
    const std::wstring path = TempFolder + name;
    const bool splitter = LowerAscii(name) == kSplitterInstaller;

    const bool selected = i < SelectedItems.size() && SelectedItems[i];
    if (item.Optional != 0 && !selected) continue;

    const std::wstring parameters = os.session.AnsiToWide(item.Parameters.bytes());
    switch (item.Kind) {
      case package::kKindRun: {
        if (splitter) {
          // Both tests are always asked, in this order.
          const bool installed = AnswerOrFalse([&] { return HaaliSplitterInstalled(); });
          const bool suppressed = AnswerOrFalse([&] { return HaaliInstallSuppressed(); });
          if (installed || suppressed) break;
        }
        if (RunAndWait(L"\"" + path + L"\"", parameters, sys::kShowHidden) != 0) {
          if (item.AbortOnFailure != 0) return false;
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
        std::wstring command = L"msiexec /i \"" + path + L"\"";
        if (UpdateMode) command += L" /qb APPLICATIONFOLDER=\"" + ReadInstallDir() + L"\"";
        if (HasSwitch(kLogSwitch)) {
          const std::wstring logFolder = GetCommonAppDataFolder() + std::wstring(install::kProductDataFolder);
          // Windows Installer refuses to start when the log's folder is
          // missing, as it is on a machine that never had the application.
          ForceDirectories(os.files, logFolder);
          command += L" /L*V \"" + logFolder + L"\\install.log\"";
        }
        // Windows Installer is started from the system folder by its full
        // path, never looked up beside the setup file or in the current folder.
        const std::wstring msiexec = GetSpecialFolder(install::CSIDL_SYSTEM) + L"\\msiexec.exe";
        if (RunAndWait(command, parameters, sys::kShowHidden, msiexec) != 0 && item.AbortOnFailure != 0) return false;
        break;
      }
      case package::kKindCopy:
      case package::kKindCopyKeep: {
        try {
          const std::wstring target = ExpandFolderPlaceholders(WithTrailingBackslash(parameters));
          if (!os.files.DirectoryExists(target)) ForceDirectories(os.files, target);
          // A copy that fails (missing source, target in use or kept) is no error.
          os.files.CopyFile(path, target + name, item.Kind == package::kKindCopyKeep);
        } catch (const std::exception&) {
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
