// The setup's own windows on Windows.
#include "ui/win32/win32_windows.h"

#include <stdexcept>

#include "ui/win32/downloads_dialog.h"
#include "ui/win32/install_options_dialog.h"

namespace setup::win32 {

bool Win32Windows::ShowWelcome(const sys::WelcomeScreen&) {
  throw std::runtime_error("The welcome screen is not available in this build");
}

std::optional<std::vector<bool>> Win32Windows::ShowInstallOptions(const std::wstring& caption,
                                                                  const std::wstring& heading,
                                                                  const std::vector<sys::OptionBox>& boxes) {
  return RunInstallOptionsDialog(caption, heading, boxes);
}

std::optional<std::vector<bool>> Win32Windows::ShowDownloads(const sys::DownloadDialogTexts& texts,
                                                             const std::vector<sys::DownloadRow>& rows) {
  return RunDownloadsDialog(texts, rows);
}

}  // namespace setup::win32
