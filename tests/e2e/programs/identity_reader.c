/* identity_reader.exe FILE LOG: reads a program file's identity as Explorer
 * does and appends one line per fact to LOG: the file and product versions
 * and the strings of its version information (GetFileVersionInfoW,
 * VerQueryValueW), the number of icons and the sizes of the first one's
 * large and small images (ExtractIconExW, GetIconInfo). Exit code 0 when
 * the file has version information and an icon, 1 otherwise. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

#include "program_log.h"

static const wchar_t* const kNames[] = {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                                        L"ProductName", L"ProductVersion"};

static void LogIconSize(const wchar_t* log, const wchar_t* label, HICON icon) {
  wchar_t line[128];
  ICONINFO info;
  BITMAP bitmap;
  if (icon == NULL || !GetIconInfo(icon, &info)) {
    swprintf(line, 128, L"%ls none", label);
    AppendLine(log, line);
    return;
  }
  HBITMAP shown = info.hbmColor ? info.hbmColor : info.hbmMask;
  GetObjectW(shown, sizeof bitmap, &bitmap);
  swprintf(line, 128, L"%ls %ldx%ld", label, (long)bitmap.bmWidth,
           (long)(info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2));
  AppendLine(log, line);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const wchar_t* file = argv[1];
  const wchar_t* log = argv[2];
  wchar_t line[1024];
  int found = 0;

  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  void* block = size ? malloc(size) : NULL;
  if (block && GetFileVersionInfoW(file, 0, size, block)) {
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (VerQueryValueW(block, L"\\", (void**)&fixed, &length) && fixed) {
      swprintf(line, 1024, L"FixedFileVersion %u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
               LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
      AppendLine(log, line);
      swprintf(line, 1024, L"FixedProductVersion %u.%u.%u.%u", HIWORD(fixed->dwProductVersionMS),
               LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
               LOWORD(fixed->dwProductVersionLS));
      AppendLine(log, line);
      ++found;
    }
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
      wchar_t query[128];
      wchar_t* value = NULL;
      swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", kNames[i]);
      if (VerQueryValueW(block, query, (void**)&value, &length) && value) {
        swprintf(line, 1024, L"%ls=%ls", kNames[i], value);
        AppendLine(log, line);
      }
    }
  }
  free(block);

  UINT count = ExtractIconExW(file, -1, NULL, NULL, 0);
  swprintf(line, 1024, L"Icons %u", count);
  AppendLine(log, line);
  HICON large = NULL, small = NULL;
  if (count > 0 && ExtractIconExW(file, 0, &large, &small, 1) > 0) {
    LogIconSize(log, L"Large", large);
    LogIconSize(log, L"Small", small);
    ++found;
  }
  if (large) DestroyIcon(large);
  if (small) DestroyIcon(small);
  return found == 2 ? 0 : 1;
}
