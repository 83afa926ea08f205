// The process context on Windows: command line, own module path, text
// conversions, waiting and the application title.
#pragma once
#include "platform/platform.h"

namespace setup::platform::win32 {

// The Session seam over GetCommandLineW, GetModuleFileNameW, CharUpperBuffW,
// SleepEx, MultiByteToWideChar, GetLocalTime and GetUserDefaultUILanguage.
class Win32Session final : public platform::Session {
 public:
  std::wstring CommandLine() override;
  std::wstring ModulePath() override;
  std::wstring UpperCase(const std::wstring& text) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::wstring AnsiToWide(std::string_view text) override;
  // The setup has no main window and no console, and its windows carry
  // their own titles: there is nothing on screen to name.
  void SetApplicationTitle(const std::wstring& title) override;
  platform::LocalTime Now() override;
  // The performance counter in milliseconds (available on every NT Windows
  // the setup runs on, unlike GetTickCount64).
  std::uint64_t Milliseconds() override;
  // GetUserDefaultUILanguage.
  std::uint16_t UserInterfaceLanguage() override;
};

}  // namespace setup::platform::win32
