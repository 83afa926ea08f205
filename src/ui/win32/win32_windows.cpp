// The setup's own windows on Windows.
#include "ui/win32/win32_windows.h"

#include "platform/win32/windows_api.h"
#include "ui/win32/download_dialog.h"
#include "ui/win32/install_options_dialog.h"
#include "ui/win32/unpack_progress_window.h"
#include "ui/win32/welcome_window.h"

namespace setup::ui::win32 {

Win32Windows::Win32Windows() : thread_(::GetCurrentThreadId()) {}

bool Win32Windows::ShowWelcome(const platform::WelcomeScreen& screen) { return RunWelcomeWindow(screen); }

std::optional<std::vector<bool>> Win32Windows::ShowInstallOptions(const std::wstring& caption,
                                                                  const std::wstring& heading,
                                                                  const std::vector<platform::OptionBox>& boxes) {
  return RunInstallOptionsDialog(caption, heading, boxes);
}

std::optional<std::vector<bool>> Win32Windows::ShowDownloads(const platform::DownloadDialogTexts& texts,
                                                             const std::vector<platform::DownloadRow>& rows) {
  return RunDownloadDialog(texts, rows);
}

std::unique_ptr<platform::ProgressWindow> Win32Windows::OpenProgress(const std::wstring& title) {
  return OpenProgressWindow(title);
}

void Win32Windows::ProcessMessages(std::uint32_t milliseconds) { ProcessWindowMessages(milliseconds); }

void Win32Windows::WakeMessageWait() {
  // A message for the thread itself, which no window receives, ends its
  // wait for input.
  ::PostThreadMessageW(thread_, WM_NULL, 0, 0);
}

}  // namespace setup::ui::win32
