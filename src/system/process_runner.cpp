// The process runner: starts a program from a command line, waits for it
// without a time limit and returns its exit code.
#include "setup/installer.h"
#include "setup/scrambled_text.h"
#include "setup/stored_texts.h"

namespace setup {

std::uint32_t TDataModule1::RunAndWait(const std::wstring& command, const std::wstring& parameters,
                                       std::uint16_t showWindow, const std::wstring& application) {
  // The blank stays even without parameters; callers quote a program path.
  const std::wstring commandLine = command + L" " + parameters;
  const sys::ProcessOutcome outcome = os.processes.StartAndWait(application, commandLine, showWindow);
  if (!outcome.started) {
    ShowInfo(DescrambleText(kCannotStartProgram) + command);
    return 1;
  }
  return outcome.exitCode.value_or(1);
}

}  // namespace setup
