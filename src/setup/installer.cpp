// Creation of the installer object, its derived state and its messages.
// Its routines live in the installer_*.cpp files beside it.
#include "setup/installer.h"

#include "setup/debugger_check.h"
#include "system/installer_list.h"
#include "system/stored_texts.h"

namespace setup {

TDataModule1::TDataModule1(platform::Platform& platform, platform::StepLog& log, Conversation& talk, setup::Switches switches,
                           std::unique_ptr<platform::HeldFile> setupFile, std::wstring userTempFolder)
    : os_(platform),
      log_(log),
      talk_(talk),
      Switches(std::move(switches)),
      SetupFile(std::move(setupFile)),
      UserTempFolder(std::move(userTempFolder)) {
  // The installed programs are a convenience: when they cannot be read
  // the object exists without them (a scan that failed part-way keeps what
  // it found).
  try {
    InstalledPrograms = system::InstalledProgramNames(os_);
  } catch (...) {
  }
}

std::wstring TDataModule1::TempFolder() const {
  return privateFolder_.path.empty() ? UserTempFolder : privateFolder_.path + L"\\";
}

void TDataModule1::ShowInfo(const std::wstring& text) { talk_.ShowInfo(text); }

bool TDataModule1::RefusedForDebugger(bool tellUser) {
  if (!DebuggerCheckFires(os_)) return false;
  result_ = RunEnd::Refused;
  if (tellUser) {
    ShowInfo(system::DescrambleText(system::kDebuggerDetected));
  } else {
    LogStep(L"Debugger attached; the run ends");
  }
  return true;
}

}  // namespace setup
