// The setup's own windows on Windows: the welcome screen, the Install
// Options dialog and the optional downloads dialog.
#pragma once
#include "system/platform.h"

namespace setup::win32 {

// The Windows seam: the Install Options and downloads dialogs are built at
// run time; the welcome screen is not part of this build yet and raises
// std::runtime_error.
class Win32Windows final : public sys::Windows {
 public:
  bool ShowWelcome(const sys::WelcomeScreen& screen) override;
  std::optional<std::vector<bool>> ShowInstallOptions(const std::wstring& caption, const std::wstring& heading,
                                                      const std::vector<sys::OptionBox>& boxes) override;
  std::optional<std::vector<bool>> ShowDownloads(const sys::DownloadDialogTexts& texts,
                                                 const std::vector<sys::DownloadRow>& rows) override;
};

}  // namespace setup::win32
