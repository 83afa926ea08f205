// The process runner: starts a program from a command line, waits for it
// without a time limit and returns its exit code.
#include "system/process_runner.h"

#include "platform/wide_text.h"
#include "system/scrambled_text.h"
#include "system/stored_texts.h"

namespace setup::system {
namespace {

// The program a command line starts: its first token, the text inside the
// double quotes when it begins with one.
std::wstring ProgramOf(const std::wstring& command) {
  if (command.starts_with(L'"')) {
    const std::size_t close = command.find(L'"', 1);
    return command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  }
  return command.substr(0, command.find(L' '));
}

}  // namespace

std::uint32_t RunAndWait(platform::Platform& os, platform::StepLog& log, InfoChannel& info, const std::wstring& command,
                         const std::wstring& parameters, std::uint16_t showWindow, const std::wstring& application) {
  // The blank stays even without parameters; callers quote a program path.
  const std::wstring commandLine = command + L" " + parameters;
  log.Write(L"Starting: " + commandLine + (application.empty() ? L"" : L" (program " + platform::Quoted(application) + L")"));
  // Every program is started by its full path: a bare name would be looked
  // for beside the setup file and in the current folder first, where a
  // program of that name may have been planted. Anything else counts as a
  // program that cannot be started.
  const platform::ProcessOutcome outcome = platform::IsFullPath(application.empty() ? ProgramOf(command) : application)
                                          ? os.processes.StartAndWait(application, commandLine, showWindow)
                                          : platform::ProcessOutcome{};
  if (!outcome.started) {
    log.Write(L"Could not start: " + commandLine);
    info.ShowInfo(DescrambleText(kCannotStartProgram) + command);
    return 1;
  }
  const std::uint32_t code = outcome.exitCode.value_or(1);
  log.Write(L"Ended with exit code " + std::to_wstring(code) + (outcome.exitCode ? L"" : L" (exit code unknown)"));
  return code;
}

}  // namespace setup::system
