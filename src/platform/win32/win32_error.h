// Error reporting of the Win32 layer: std::runtime_error messages that name
// what failed and the system's reason, and platform::FileError for file
// operations.
#pragma once
#include <string>
#include <string_view>

#include "platform/win32/windows_api.h"

namespace setup::platform::win32 {

// The system's own text for a Win32 error code (FormatMessageW), without
// trailing line ends; empty when the system has none.
std::wstring SystemText(DWORD code);

// The system's text for a Win32 error code, as UTF-8, with the code itself:
// "Access is denied. (error 5)".
std::string DescribeError(DWORD code);

// Raises std::runtime_error("<what>: <system text> (error N)").
[[noreturn]] void ThrowWin32Error(std::string_view what, DWORD code);

// ThrowWin32Error with GetLastError() as the code.
[[noreturn]] void ThrowLastError(std::string_view what);

// Raises platform::FileError about `path` with GetLastError() as the code; its
// message reads "<what>: <system text> (error N)".
[[noreturn]] void ThrowLastFileError(std::string_view what, const std::wstring& path);

}  // namespace setup::platform::win32
