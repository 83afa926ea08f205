/* matroskasplitter.exe: a stand-in for the splitter's installer that the demo
 * and the end-to-end tests pack into setup files. It leaves behind exactly
 * what the setup looks for to tell that the splitter is installed: the
 * "HaaliMkx" key with "Install_Dir", the splitter's COM in-process server key,
 * and the files splitter.ax and ts.dll in that folder. A 32-bit build on
 * 64-bit Windows writes through the registry's 32-bit view, as the real
 * installer does. It appends its command line to a log file, like probe.exe.
 *
 * Arguments it understands anywhere on its command line:
 *   dir=PATH   the install folder (default <Program Files>\Haali\MatroskaSplitter)
 *   log=PATH   the log file (default C:\probe\log.txt; its folder is created)
 *   exit=N     the exit code (default 0); the facts are written whatever it is
 * Everything else is only recorded. */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdlib.h>
#include <wchar.h>

#include "program_log.h"

static const wchar_t kDefaultLog[] = L"C:\\probe\\log.txt";
static const wchar_t kSplitterKey[] = L"SOFTWARE\\HaaliMkx";
static const wchar_t kServerKey[] =
    L"SOFTWARE\\Classes\\CLSID\\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\\InprocServer32";

/* Writes `bytes` into the file `path`, replacing it. */
static void WriteWholeFile(const wchar_t* path, const char* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes, (DWORD)strlen(bytes), &written, NULL);
  CloseHandle(file);
}

/* Sets the string value `name` (NULL: the default value) of the local
 * machine key `key`, creating the key. */
static void SetMachineString(const wchar_t* key, const wchar_t* name, const wchar_t* text) {
  HKEY handle;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, KEY_SET_VALUE, NULL, &handle, NULL) != ERROR_SUCCESS)
    return;
  RegSetValueExW(handle, name, 0, REG_SZ, (const BYTE*)text, (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show) {
  (void)instance; (void)previous; (void)arguments; (void)show;
  const wchar_t* commandLine = GetCommandLineW();
  const wchar_t* logPath = kDefaultLog;
  wchar_t folder[MAX_PATH * 2] = L"";
  UINT exitCode = 0;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(commandLine, &count);
  for (int i = 1; argv && i < count; ++i) {
    if (wcsncmp(argv[i], L"log=", 4) == 0 && argv[i][4]) logPath = argv[i] + 4;
    else if (wcsncmp(argv[i], L"exit=", 5) == 0) exitCode = (UINT)wcstoul(argv[i] + 5, NULL, 10);
    else if (wcsncmp(argv[i], L"dir=", 4) == 0 && wcslen(argv[i] + 4) < MAX_PATH) wcscpy(folder, argv[i] + 4);
  }
  if (!folder[0]) {
    if (SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL, SHGFP_TYPE_CURRENT, folder) != S_OK) wcscpy(folder, L"C:");
    wcscat(folder, L"\\Haali\\MatroskaSplitter");
  }
  size_t length = wcslen(folder);
  if (length && folder[length - 1] == L'\\') folder[length - 1] = 0;

  wchar_t path[MAX_PATH * 3];
  CreateFolders(folder, FALSE);
  wcscpy(path, folder);
  wcscat(path, L"\\splitter.ax");
  WriteWholeFile(path, "stand-in for the Matroska splitter filter\r\n");
  SetMachineString(kServerKey, NULL, path);
  SetMachineString(kServerKey, L"ThreadingModel", L"Both");
  wcscpy(path, folder);
  wcscat(path, L"\\ts.dll");
  WriteWholeFile(path, "stand-in for the splitter's transport stream library\r\n");
  SetMachineString(kSplitterKey, L"Install_Dir", folder);

  AppendLine(logPath, commandLine);
  if (argv) LocalFree(argv);
  return (int)exitCode;
}
