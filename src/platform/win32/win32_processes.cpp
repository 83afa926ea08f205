// Starting a program and waiting for its end on Windows.
#include "platform/win32/win32_processes.h"

#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/windows_api.h"

namespace setup::platform::win32 {

platform::ProcessOutcome Win32Processes::StartAndWait(const std::wstring& application, const std::wstring& commandLine,
                                                 std::uint16_t showWindow) {
  // CreateProcessW may write into the command line, so it gets a copy.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showWindow;
  PROCESS_INFORMATION info{};
  const BOOL started = ::CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr,
                                        nullptr, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr,
                                        nullptr, &startup, &info);
  platform::ProcessOutcome outcome;
  if (!started) return outcome;
  outcome.started = true;
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  if (::WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0) return outcome;
  DWORD code = 0;
  if (::GetExitCodeProcess(process.Get(), &code)) outcome.exitCode = code;
  return outcome;
}

}  // namespace setup::platform::win32
