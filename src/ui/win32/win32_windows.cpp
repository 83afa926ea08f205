// The setup's own windows on Windows.
#include "ui/win32/win32_windows.h"

#include <stdexcept>

namespace setup::win32 {

bool Win32Windows::ShowWelcome(const sys::WelcomeScreen&) {
  throw std::runtime_error("The welcome screen is not available in this build");
}

std::optional<std::vector<bool>> Win32Windows::ShowInstallOptions(const std::wstring&, const std::wstring&,
                                                                  const std::vector<sys::OptionBox>&) {
  throw std::runtime_error("The Install Options dialog is not available in this build");
}

std::optional<std::vector<bool>> Win32Windows::ShowDownloads(const sys::DownloadDialogTexts&,
                                                             const std::vector<sys::DownloadRow>&) {
  throw std::runtime_error("The downloads dialog is not available in this build");
}

}  // namespace setup::win32
