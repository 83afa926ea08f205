// The process context on Windows.
#include "platform/win32/win32_session.h"

#include <climits>
#include <stdexcept>

#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

namespace setup::platform::win32 {

std::wstring Win32Session::CommandLine() {
  const wchar_t* line = ::GetCommandLineW();
  return line != nullptr ? std::wstring(line) : std::wstring();
}

std::wstring Win32Session::ModulePath() {
  // Long paths do not fit MAX_PATH: grow the buffer until the name fits.
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    std::wstring path(size, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) ThrowLastError("Cannot read the program's own file name");
    if (length < size) {  // a cut name fills the whole buffer
      path.resize(length);
      return path;
    }
  }
  throw std::runtime_error("The program's own file name is too long");
}

std::wstring Win32Session::UpperCase(const std::wstring& text) {
  std::wstring copy = text;
  if (!copy.empty()) {
    if (copy.size() > 0xFFFFFFFFu) throw std::runtime_error("Text too long to upper-case");
    ::CharUpperBuffW(copy.data(), static_cast<DWORD>(copy.size()));
  }
  return copy;
}

void Win32Session::Sleep(std::uint32_t milliseconds) { ::SleepEx(milliseconds, FALSE); }

std::wstring Win32Session::AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error("Text too long to convert");
  const int length = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) ThrowLastError("Cannot convert ANSI text");
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  const int written = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
  if (written <= 0) ThrowLastError("Cannot convert ANSI text");
  wide.resize(static_cast<std::size_t>(written));
  return wide;
}

void Win32Session::SetApplicationTitle(const std::wstring&) {}

platform::LocalTime Win32Session::Now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::uint64_t Win32Session::Milliseconds() {
  LARGE_INTEGER frequency{}, counter{};
  if (!::QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 || !::QueryPerformanceCounter(&counter))
    return ::GetTickCount();
  const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
  const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

std::uint16_t Win32Session::UserInterfaceLanguage() { return ::GetUserDefaultUILanguage(); }

}  // namespace setup::platform::win32
