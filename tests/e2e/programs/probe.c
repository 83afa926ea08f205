/* probe.exe: a tiny Windows program the end-to-end tests hand to the setup
 * as a program item. It appends its own command line (GetCommandLineW, as
 * UTF-8, one line per run) to a log file and ends with a chosen exit code.
 *
 * Arguments it understands anywhere on its command line:
 *   log=PATH   the log file (default C:\probe\log.txt; its folder is created)
 *   exit=N     the exit code (default 0)
 *   window=T   end with exit code 3 instead when a visible top-level window
 *              titled T exists while the probe starts (T without blanks)
 *   tamper=F   acts as another program of the user would on the file F
 *              beside the probe: opens it for writing, then tries to delete
 *              it, and appends "F write=W delete=D" (1: the system let it,
 *              0: it refused) to C:\probe\tamper.txt
 * Everything else is only recorded. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "program_log.h"

static const wchar_t kDefaultLog[] = L"C:\\probe\\log.txt";
static const wchar_t kTamperLog[] = L"C:\\probe\\tamper.txt";

/* The tamper=F check: F beside the running program. */
static void Tamper(const wchar_t* name) {
  wchar_t path[MAX_PATH * 2];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  wchar_t* slash = wcsrchr(path, L'\\');
  if (!slash || wcslen(name) >= MAX_PATH) return;
  wcscpy(slash + 1, name);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  const int write = file != INVALID_HANDLE_VALUE;
  if (write) CloseHandle(file);
  const int removed = DeleteFileW(path) != 0;
  wchar_t line[MAX_PATH + 64];
  swprintf(line, sizeof line / sizeof line[0], L"%ls write=%d delete=%d", name, write, removed);
  AppendLine(kTamperLog, line);
}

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
    } else if (wcsncmp(argv[i], L"tamper=", 7) == 0 && argv[i][7]) {
      Tamper(argv[i] + 7);
    }
  }
  AppendLine(logPath, commandLine);
  if (argv) LocalFree(argv);
  return (int)exitCode;
}
