// The process context on Windows: command line, own module path, text
// conversions, waiting and the application title.
#pragma once
#include "system/platform.h"

namespace setup::win32 {

// The Session seam over GetCommandLineW, GetModuleFileNameW, CharUpperBuffW,
// SleepEx and MultiByteToWideChar.
class Win32Session final : public sys::Session {
 public:
  std::wstring CommandLine() override;
  std::wstring ModulePath() override;
  std::wstring UpperCase(const std::wstring& text) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::wstring AnsiToWide(std::string_view text) override;
  // The setup has no main window and no console, so there is nothing on
  // screen to name yet: the title is only kept, for windows to use.
  void SetApplicationTitle(const std::wstring& title) override;
  // The performance counter in milliseconds (available on every NT Windows
  // the setup runs on, unlike GetTickCount64).
  std::uint64_t Milliseconds() override;

  // The title last set (empty before).
  const std::wstring& ApplicationTitle() const { return title_; }

 private:
  std::wstring title_;
};

}  // namespace setup::win32
