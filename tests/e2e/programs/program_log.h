/* What the end-to-end test programs share: creating folders and appending
 * a line to their log file. Included by each program (one source file each). */
#ifndef PROGRAM_LOG_H
#define PROGRAM_LOG_H
#include <windows.h>
#include <stdlib.h>
#include <wchar.h>

/* Creates `path` and every missing folder above it; with `isFile`, only the
 * folders above the last part. */
static void CreateFolders(const wchar_t* path, BOOL isFile) {
  wchar_t buffer[MAX_PATH * 2];
  size_t length = wcslen(path);
  if (length >= sizeof buffer / sizeof buffer[0]) return;
  wcscpy(buffer, path);
  for (size_t i = 3; i <= length; ++i) {
    if (buffer[i] == L'\\' || buffer[i] == L'/' || (!isFile && buffer[i] == 0)) {
      wchar_t saved = buffer[i];
      buffer[i] = 0;
      CreateDirectoryW(buffer, NULL);
      buffer[i] = saved;
    }
  }
}

/* Appends `line` as UTF-8 followed by CR LF to the file `path`. */
static void AppendLine(const wchar_t* path, const wchar_t* line) {
  CreateFolders(path, TRUE);
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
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

#endif
