// The one way the Win32 layer includes the Windows headers. Several Win32
// names are macros (DeleteFile, CreateFile, CopyFile, ...) that would rename
// the platform seam's methods of the same names; they are undefined here, so
// the Win32 layer always calls the explicit ...W functions.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>

#undef CopyFile
#undef CreateDirectory
#undef CreateFile
#undef DeleteFile
#undef MoveFile
#undef RemoveDirectory
