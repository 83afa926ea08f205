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
  bool ShowWelcome(const platform::WelcomeScreen& screen) override;
  std::optional<std::vector<bool>> ShowInstallOptions(const std::wstring& caption, const std::wstring& heading,
                                                      const std::vector<platform::OptionBox>& boxes) override;
  std::optional<std::vector<bool>> ShowDownloads(const platform::DownloadDialogTexts& texts,
                                                 const std::vector<platform::DownloadRow>& rows) override;
  std::unique_ptr<platform::ProgressWindow> OpenProgress(const std::wstring& title) override;
  void ProcessMessages(std::uint32_t milliseconds) override;
};

}  // namespace setup::ui::win32
