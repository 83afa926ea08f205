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

static const wchar_t kDefaultLog[] = L"C:\\probe\\log.txt";

/* Creates every missing folder above the file `path`. */
static void CreateParentFolders(const wchar_t* path) {
  wchar_t buffer[MAX_PATH * 2];
  size_t length = wcslen(path);
  if (length >= sizeof buffer / sizeof buffer[0]) return;
  wcscpy(buffer, path);
  for (size_t i = 3; i < length; ++i) {
    if (buffer[i] == L'\\' || buffer[i] == L'/') {
      wchar_t saved = buffer[i];
      buffer[i] = 0;
      CreateDirectoryW(buffer, NULL);
      buffer[i] = saved;
    }
  }
}

/* Appends `line` as UTF-8 followed by CR LF to the file `path`. */
static void AppendLine(const wchar_t* path, const wchar_t* line) {
  CreateParentFolders(path);
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, NULL, 0, NULL, NULL);
  char* utf8 = (char*)malloc((size_t)bytes + 2);
  if (utf8) {
    WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, bytes, NULL, NULL);
    utf8[bytes - 1] = '\r';
    utf8[bytes] = '\n';
    DWORD written = 0;
    WriteFile(file, utf8, (DWORD)bytes + 1, &written, NULL);
    free(utf8);
  }
  CloseHandle(file);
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
    }
  }
  AppendLine(logPath, commandLine);
  if (argv) LocalFree(argv);
  return (int)exitCode;
}
