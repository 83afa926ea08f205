// Error reporting of the Win32 layer: std::runtime_error messages that name
// what failed and the system's reason.
#pragma once
#include <string>
#include <string_view>

#include "system/win32/windows_api.h"

namespace setup::win32 {

// The system's text for a Win32 error code, as UTF-8, with the code itself:
// "Access is denied. (error 5)".
std::string DescribeError(DWORD code);

// Raises std::runtime_error("<what>: <system text> (error N)").
[[noreturn]] void ThrowWin32Error(std::string_view what, DWORD code);

// ThrowWin32Error with GetLastError() as the code.
[[noreturn]] void ThrowLastError(std::string_view what);

}  // namespace setup::win32
