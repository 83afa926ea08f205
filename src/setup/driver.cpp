// The installation driver: the whole run after start-up as one straight
// sequence of steps on the installer object.
#include <string>

#include "install/unpack_progress.h"
#include "setup/header_text.h"
#include "setup/installer.h"
#include "setup/stored_texts.h"

namespace setup {
namespace {

constexpr wchar_t kCR = L'\r';
constexpr std::uint32_t kOneSecond = 1000;

// Message A: administrator rights are missing.
std::wstring NoAdminMessage() {
  return DescrambleText(kNoAdmin1) + kCR + DescrambleText(kNoAdmin2) + kCR + kCR + DescrambleText(kNoAdmin3) +
         kCR + DescrambleText(kNoAdmin4);
}

// The question whether to go on without administrator rights.
std::wstring NoAdminQuestion() {
  return DescrambleText(kNoAdminQuestion1) + kCR + kCR + DescrambleText(kNoAdminQuestion2);
}

// Message B: the run ends because the question was not answered Yes.
std::wstring SetupCancelledMessage() {
  return DescrambleText(kSetupCancelled1) + kCR + DescrambleText(kSetupCancelled2) + kCR + kCR +
         DescrambleText(kSetupCancelled3) + kCR + DescrambleText(kSetupCancelled4);
}

}  // namespace

void TDataModule1::RunInstallation() {
  // 1. The package. The loader has shown its own message, if any.
  if (!LoadPackage()) {
    SetupImage.reset();
    return;
  }

  // 2, 3. Switches; under Wine there is no administrator test.
  SkipAdminCheck = HasSwitch(kAdminSwitch);
  if (HasSwitch(kUpdateSwitch)) {
    UpdateMode = true;
    SkipAdminCheck = true;
    os.session.Sleep(kOneSecond);
  } else {
    UpdateMode = false;
  }
  if (IsWine(os)) SkipAdminCheck = true;

  // 4. Administrator test, when the package asks for it.
  if ((HeaderFlags & package::kAdminCheckFlag) != 0 && !SkipAdminCheck && !IsAdministrator()) {
    ShowInfo(NoAdminMessage());
    os.session.Sleep(kOneSecond);
    const int answer = os.boxes.Show(NoAdminQuestion(), DescrambleText(kNoAdminQuestionCaption),
                                     sys::kMbYesNo | sys::kMbIconQuestion);
    if (answer == sys::kIdYes) {
      SkipAdminCheck = true;
    } else {
      os.session.Sleep(kOneSecond);
      ShowInfo(SetupCancelledMessage());
      return;
    }
  }

  // 5. Welcome screen; not confirmed ends the run without a message.
  if (PictureStream && !UpdateMode) {
    if (!ShowWelcomeScreen()) return;
  }

  // 6. Install options.
  bool optionsConfirmed = true;
  if (CountOptionalItems() > 0) optionsConfirmed = ShowInstallOptions();
  if (!optionsConfirmed) {
    ShowInfo(HeaderText(os.session, UpdateMode ? PackageHeader.UpdateFailText : PackageHeader.FailText));
    return;
  }

  // 7. Unpack into a private folder of its own, with the progress window
  // when the run allows it; the setup file is no longer needed in memory
  // afterwards.
  CreatePrivateTempFolder();
  UnpackWithProgress([this](install::UnpackProgress& progress) {
    if (PackageHeader.PackMode == package::kPackModeBzip2) {
      UnpackPackedFiles(&progress);
    } else {
      UnpackStoredFiles(&progress);
    }
  });
  SetupImage.reset();

  // 8. Setup items.
  const bool installed = RunSetupItems();

  // 9, 10. After success: product values and the optional downloads; their
  // errors do not spoil an installation that has already succeeded.
  if (installed) {
    try {
      WriteProductValues();
    } catch (...) {
    }
    try {
      ShowDownloadDialog();
    } catch (...) {
    }
  }

  // 11. Clean up.
  DeleteUnpackedFiles();
  RemovePrivateTempFolder();

  // 12. Closing message.
  if (installed) {
    const auto& done = UpdateMode ? PackageHeader.UpdateDoneText : PackageHeader.DoneText;
    if (!IsEmptyText(done)) ShowInfo(HeaderText(os.session, done));
  } else {
    ShowInfo(HeaderText(os.session, UpdateMode ? PackageHeader.UpdateFailText : PackageHeader.FailText));
  }
}

}  // namespace setup
