// The setup's own windows on Windows: the welcome screen, the Install
// Options dialog and the optional downloads dialog.
#pragma once
#include "platform/platform.h"

namespace setup::ui::win32 {

// The Windows seam: the welcome screen and the unpack progress window are
// windows of their own classes; the Install Options and downloads dialogs
// are dialogs built at run time.
class Win32Windows final : public platform::Windows {
 public:
  // The windows of the calling thread, which must be the one that shows them.
  Win32Windows();
  bool ShowWelcome(const platform::WelcomeScreen& screen) override;
  std::optional<std::vector<bool>> ShowInstallOptions(const std::wstring& caption, const std::wstring& heading,
                                                      const std::vector<platform::OptionBox>& boxes) override;
  std::optional<std::vector<bool>> ShowDownloads(const platform::DownloadDialogTexts& texts,
                                                 const std::vector<platform::DownloadRow>& rows) override;
  std::unique_ptr<platform::ProgressWindow> OpenProgress(const std::wstring& title) override;
  void ProcessMessages(std::uint32_t milliseconds) override;
  void WakeMessageWait() override;

 private:
  // The thread the windows belong to: the one that made this object.
  const unsigned long thread_;
};

}  // namespace setup::ui::win32
