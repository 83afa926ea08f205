/* planted.dll: stands for a DLL somebody put beside a downloaded setup.exe
 * or into the current folder. The end-to-end tests copy it under the name of
 * a system DLL; when any process loads it, DllMain appends the file name it
 * was loaded from to C:\planted\loaded.txt. It exports nothing. */
#include <windows.h>

static const wchar_t kFolder[] = L"C:\\planted";
static const wchar_t kLog[] = L"C:\\planted\\loaded.txt";

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 2];
  DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) length = 0;
  path[length++] = L'\r';
  path[length++] = L'\n';
  CreateDirectoryW(kFolder, NULL);
  HANDLE log = CreateFileW(kLog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
  if (log != INVALID_HANDLE_VALUE) {
    char utf8[MAX_PATH * 3 + 4];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, path, (int)length, utf8, (int)sizeof utf8, NULL, NULL);
    DWORD written = 0;
    if (bytes > 0) WriteFile(log, utf8, (DWORD)bytes, &written, NULL);
    CloseHandle(log);
  }
  return TRUE;
}
