/* probe.exe: a tiny Windows program the end-to-end tests hand to the setup
 * as a program item. It appends its own command line (GetCommandLineW, as
 * UTF-8, one line per run) to a log file and ends with a chosen exit code.
 *
 * Arguments it understands anywhere on its command line:
 *   log=PATH   the log file (default C:\probe\log.txt; its folder is created)
 *   exit=N     the exit code (default 0)
 *   window=T   end with exit code 3 instead when a visible top-level window
 *              titled T exists while the probe starts (T without blanks)
 * Everything else is only recorded. */
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <wchar.h>

#include "program_log.h"

static const wchar_t kDefaultLog[] = L"C:\\probe\\log.txt";

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show) {
  (void)instance; (void)previous; (void)arguments; (void)show;
  const wchar_t* commandLine = GetCommandLineW();
  const wchar_t* logPath = kDefaultLog;
  UINT exitCode = 0;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(commandLine, &count);
  for (int i = 1; argv && i < count; ++i) {
    if (wcsncmp(argv[i], L"log=", 4) == 0 && argv[i][4]) logPath = argv[i] + 4;
    else if (wcsncmp(argv[i], L"exit=", 5) == 0) exitCode = (UINT)wcstoul(argv[i] + 5, NULL, 10);
    else if (wcsncmp(argv[i], L"window=", 7) == 0) {
      HWND found = FindWindowW(NULL, argv[i] + 7);
      if (found && IsWindowVisible(found)) exitCode = 3;
    }
  }
  AppendLine(logPath, commandLine);
  if (argv) LocalFree(argv);
  return (int)exitCode;
}
