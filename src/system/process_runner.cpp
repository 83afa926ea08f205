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
  LogStep(L"Starting: " + commandLine + (application.empty() ? L"" : L" (program " + Quoted(application) + L")"));
  const sys::ProcessOutcome outcome = os.processes.StartAndWait(application, commandLine, showWindow);
  if (!outcome.started) {
    LogStep(L"Could not start: " + commandLine);
    ShowInfo(DescrambleText(kCannotStartProgram) + command);
    return 1;
  }
  const std::uint32_t code = outcome.exitCode.value_or(1);
  LogStep(L"Ended with exit code " + std::to_wstring(code) + (outcome.exitCode ? L"" : L" (exit code unknown)"));
  return code;
}

}  // namespace setup
