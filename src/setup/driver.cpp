// The installation driver: the whole run after start-up as one straight
// sequence of steps on the installer object. Every exchange with the user
// goes through the run's conversation (setup/conversation.h), so the
// sequence is the same with windows and in a quiet run.
#include <exception>
#include <string>

#include "install/disk_full.h"
#include "install/unpack_progress.h"
#include "install/unpacked_file_changed.h"
#include "package/header_text.h"
#include "platform/wide_text.h"
#include "setup/installer.h"
#include "system/machine_facts.h"
#include "system/stored_texts.h"

namespace setup {
namespace {

constexpr wchar_t kCR = L'\r';
constexpr std::uint32_t kOneSecond = 1000;

// Message A: administrator rights are missing.
std::wstring NoAdminMessage() {
  return system::DescrambleText(system::kNoAdmin1) + kCR + system::DescrambleText(system::kNoAdmin2) + kCR + kCR + system::DescrambleText(system::kNoAdmin3) +
         kCR + system::DescrambleText(system::kNoAdmin4);
}

// The question whether to go on without administrator rights.
std::wstring NoAdminQuestion() {
  return system::DescrambleText(system::kNoAdminQuestion1) + kCR + kCR + system::DescrambleText(system::kNoAdminQuestion2);
}

// Message B: the run ends because the question was not answered Yes.
std::wstring SetupCancelledMessage() {
  return system::DescrambleText(system::kSetupCancelled1) + kCR + system::DescrambleText(system::kSetupCancelled2) + kCR + kCR +
         system::DescrambleText(system::kSetupCancelled3) + kCR + system::DescrambleText(system::kSetupCancelled4);
}

}  // namespace

// Deletes the unpacked files and the private folder when an error leaves
// the driver before its own clean-up: the last-resort handler then shows
// the error, and nothing of the run stays in the temporary folder.
class TDataModule1::CleanUpOnError {
 public:
  explicit CleanUpOnError(TDataModule1& installer) : installer_(installer) {}
  CleanUpOnError(const CleanUpOnError&) = delete;
  CleanUpOnError& operator=(const CleanUpOnError&) = delete;
  ~CleanUpOnError() {
    if (!armed_) return;
    installer_.DeleteUnpackedFiles();
    installer_.RemovePrivateTempFolder();
    installer_.LogStep(L"Unpacked files deleted after an error");
  }
  // The driver's own clean-up has run.
  void Disarm() { armed_ = false; }

 private:
  TDataModule1& installer_;
  bool armed_ = true;
};

void TDataModule1::RunInstallation() {
  // A debugger attached to the setup ends the run before anything of the
  // package is read.
  if (RefusedForDebugger(true)) return;

  // 1. The package. The loader has shown its own message, if any, and set
  // the result.
  if (!LoadPackage()) return;

  // 2, 3. Switches; under Wine there is no administrator test.
  bool skipAdminCheck = SkipAdminCheck();
  if (UpdateMode()) {
    LogStep(L"Update run");
    os_.session.Sleep(kOneSecond);
  }
  if (system::IsWine(os_)) skipAdminCheck = true;

  // 4. Administrator test, when the package asks for it: the user is warned
  // and asked whether to go on (a quiet run answers No).
  if ((HeaderFlags() & package::kAdminCheckFlag) != 0 && !skipAdminCheck && !IsAdministrator()) {
    LogStep(L"Administrator rights missing");
    result_ = RunEnd::AdminRequired;
    const GoOnQuestion question{NoAdminMessage(), NoAdminQuestion(), system::DescrambleText(system::kNoAdminQuestionCaption),
                                SetupCancelledMessage()};
    if (!talk_.AskToGoOn(question)) return;
  }

  // 5. Welcome screen, when the run shows one; not confirmed ends the run
  // without a message.
  if (PictureStream && !UpdateMode()) {
    if (const std::optional<bool> confirmed = ShowWelcomeScreen()) {
      LogStep(*confirmed ? L"Welcome screen confirmed" : L"Welcome screen closed without confirming");
      if (!*confirmed) {
        result_ = RunEnd::Abandoned;
        return;
      }
    }
  }

  // 6. Install options: the user's ticks, or the optional items' defaults.
  if (CountOptionalItems() > 0 && !ShowInstallOptions()) {
    result_ = RunEnd::InstallFailed;
    ShowInfo(HeaderText(os_.session, UpdateMode() ? PackageHeader.UpdateFailText : PackageHeader.FailText));
    return;
  }

  // 7. Unpack into a private folder of its own, with the progress window
  // when the run allows it. A full disk ends the installation as a failed
  // item does: no item runs, the files unpacked so far are deleted below,
  // and the closing message names the file and the reason. A setup file
  // that can no longer be read (its medium went away, it was cut short)
  // ends it the same way, as a damaged setup file.
  if (!CreatePrivateTempFolder()) {
    result_ = RunEnd::InstallFailed;
    ShowInfo(HeaderText(os_.session, UpdateMode() ? PackageHeader.UpdateFailText : PackageHeader.FailText));
    return;
  }
  CleanUpOnError cleanUp(*this);
  bool unpacked = true;
  bool unreadable = false;
  try {
    UnpackWithProgress([this](install::UnpackProgress& progress) {
      if (PackageHeader.PackMode == package::kPackModeBzip2) {
        UnpackPackedFiles(progress);
      } else {
        UnpackStoredFiles(progress);
      }
    });
  } catch (const platform::FileError& error) {
    if (!install::IsDiskFull(error)) throw;
    unpacked = false;
    NoteFailedWrite(error, error.Path());
    LogStep(L"Unpacking stopped, the disk is full: " + platform::Utf8ToWide(error.what()));
  } catch (const install::UnpackedFileChanged& error) {
    // Another program got at a file the run was about to use: nothing of
    // the package runs.
    unpacked = false;
    LogStep(L"Unpacking stopped: " + platform::Utf8ToWide(error.what()));
  } catch (const platform::ReadError& error) {
    unpacked = false;
    unreadable = true;
    LogStep(L"Unpacking stopped, the setup file could not be read: " + platform::Utf8ToWide(error.what()));
  }
  if (unpacked) {
    LogStep(L"Unpacked " + std::to_wstring(FileTable.size()) + (FileTable.size() == 1 ? L" file" : L" files") +
            L" into " + platform::Quoted(TempFolder()));
  }

  // 8. Setup items.
  const bool installed = unpacked && RunSetupItems();
  result_ = unreadable      ? RunEnd::PackageUnusable
            : !installed    ? RunEnd::InstallFailed
            : RestartNeeded ? RunEnd::InstalledRestartNeeded
                            : RunEnd::Installed;

  // 9, 10. After success: product values and the optional downloads; their
  // errors do not spoil an installation that has already succeeded. A
  // quiet run offers no downloads.
  if (installed) {
    try {
      WriteProductValues();
    } catch (const std::exception& error) {
      LogStep(L"Product values not all written: " + platform::Utf8ToWide(error.what()));
    } catch (...) {
    }
    try {
      ShowDownloadDialog();
    } catch (const std::exception& error) {
      LogStep(L"Download offer ended by an error: " + platform::Utf8ToWide(error.what()));
    } catch (...) {
    }
  }

  // 11. Clean up.
  DeleteUnpackedFiles();
  RemovePrivateTempFolder();
  cleanUp.Disarm();
  LogStep(L"Unpacked files deleted");

  // 12. Closing message.
  if (unreadable) {
    ShowInfo(system::DescrambleText(system::kPackageUnreadable));
  } else if (installed) {
    const auto& done = UpdateMode() ? PackageHeader.UpdateDoneText : PackageHeader.DoneText;
    if (!IsEmptyText(done)) ShowInfo(HeaderText(os_.session, done));
  } else {
    std::wstring text = HeaderText(os_.session, UpdateMode() ? PackageHeader.UpdateFailText : PackageHeader.FailText);
    if (!FailureDetail.empty()) text += (text.empty() ? L"" : L"\r\r") + FailureDetail;
    ShowInfo(text);
  }
}

}  // namespace setup
