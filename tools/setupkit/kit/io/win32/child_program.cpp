// Running another program and asking about processes (see child_program.h),
// Windows.
#include <windows.h>

#include "kit/io/child_program.h"
#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/io/command_line.h"
#include "kit/io/workspace.h"

namespace setupkit {

namespace {
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}
}  // namespace

int RunProgram(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw KitError(codes::kSignFailed, "no program to run");
  std::vector<std::wstring> wide;
  for (const std::string& argument : arguments) wide.push_back(Wide(argument));
  std::wstring commandLine = WindowsCommandLine(wide);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // The program is found by CreateProcess's own search (the application
  // name is left out), as a command typed at a prompt would be.
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    throw KitError(codes::kSignFailed, "cannot start " + arguments[0] + ": error " + std::to_string(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  RecordRunningChild(reinterpret_cast<std::intptr_t>(process.hProcess));
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  RecordRunningChild(0);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

void EndChildProgram(std::intptr_t child) {
  const HANDLE process = reinterpret_cast<HANDLE>(child);
  if (::WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) ::TerminateProcess(process, 1);
}

bool ProcessExists(unsigned long pid) {
  if (pid == 0) return false;
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

}  // namespace setupkit
