// Start-up: from setting the application title to the exit code, with the
// last-resort handler for errors that no step catches.
#include "setup/startup.h"

#include <exception>
#include <memory>
#include <string>

#include "setup/debugger_check.h"
#include "setup/installer.h"
#include "setup/show_info.h"
#include "setup/stored_texts.h"
#include "system/wide_text.h"

namespace setup {
namespace {

constexpr std::uint32_t kPlatformWin32Nt = 2;  // VER_PLATFORM_WIN32_NT

// Everything from the title to the end of the run; errors pass through.
void Run(sys::Platform& os) {
  os.session.SetApplicationTitle(DescrambleText(kApplicationTitle));

  auto installer = std::make_unique<TDataModule1>(os);
  installer->TempFolder = installer->GetTempFolder();
  installer->UserTempFolder = installer->TempFolder;

  if (os.machine.PlatformId() != kPlatformWin32Nt) {
    installer.reset();
    ShowInfo(os, DescrambleText(kUnsupportedWindows1) + L'\r' + DescrambleText(kUnsupportedWindows2));
    return;
  }

  if (DebuggerCheckFires(os)) {
    ShowInfo(os, DescrambleText(kDebuggerDetected));
    return;
  }

  installer->RunInstallation();
}

}  // namespace

int RunSetup(sys::Platform& os) {
  std::wstring message;
  try {
    Run(os);
    return 0;
  } catch (const std::exception& error) {
    message = Utf8ToWide(error.what());
  } catch (...) {
    message = L"An unexpected error ended the setup.";
  }
  os.boxes.Show(message, DescrambleText(kApplicationTitle), sys::kMbOk | sys::kMbIconError);
  return 1;
}

}  // namespace setup
