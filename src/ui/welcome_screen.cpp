// The welcome screen's logic: what the borderless picture window shows.
// The window itself lies behind the platform seam.
#include <string>

#include "setup/header_text.h"
#include "setup/installer.h"

namespace setup {

bool TDataModule1::ShowWelcomeScreen() {
  sys::WelcomeScreen screen;
  if (PictureStream) screen.jpeg = *PictureStream;
  screen.title = HeaderText(os.session, PackageHeader.Title);
  if (PackageHeader.VersionMajor > 0) {
    screen.versionLine = L"V " + std::to_wstring(PackageHeader.VersionMajor) + L"." +
                         std::to_wstring(PackageHeader.VersionMinor) + L"." +
                         std::to_wstring(PackageHeader.VersionBuild);
  }
  // The glass of wine is a greeting only; a failing test leaves it out.
  try {
    screen.showWineGlass = IsWine(os);
  } catch (...) {
    screen.showWineGlass = false;
  }
  return os.windows.ShowWelcome(screen);
}

}  // namespace setup
