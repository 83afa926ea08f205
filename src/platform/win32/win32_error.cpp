// Error reporting of the Win32 layer.
#include "platform/win32/win32_error.h"

#include <stdexcept>

#include "platform/platform.h"
#include "platform/wide_text.h"

namespace setup::platform::win32 {

std::wstring SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text;
}

std::string DescribeError(DWORD code) {
  std::string result = WideToUtf8(SystemText(code));
  if (!result.empty()) result += ' ';
  result += "(error " + std::to_string(code) + ")";
  return result;
}

void ThrowWin32Error(std::string_view what, DWORD code) {
  throw std::runtime_error(std::string(what) + ": " + DescribeError(code));
}

void ThrowLastError(std::string_view what) { ThrowWin32Error(what, ::GetLastError()); }

void ThrowLastFileError(std::string_view what, const std::wstring& path) {
  const DWORD code = ::GetLastError();
  throw platform::FileError(std::string(what) + ": " + DescribeError(code), path, code, SystemText(code));
}

}  // namespace setup::platform::win32
