// The welcome screen's logic: the decoded picture (with the small Wine
// picture drawn in under Wine), the title and the version line. The window
// itself lies behind the platform seam.
#include <string>

#include "package/header_text.h"
#include "setup/installer.h"
#include "ui/picture.h"
#include "ui/welcome_accessibility.h"
#include "ui/welcome_layout.h"

namespace setup {

bool TDataModule1::ShowWelcomeScreen() {
  sys::WelcomeScreen screen;
  // A picture that cannot be decoded raises here, before any window shows.
  // The decoded copy lives only as long as the window.
  screen.picture = ui::DecodeJpeg(PictureStream ? std::span<const std::uint8_t>(*PictureStream)
                                                : std::span<const std::uint8_t>{});
  screen.title = HeaderText(os.session, PackageHeader.Title);
  screen.versionLine =
      ui::VersionLine(PackageHeader.VersionMajor, PackageHeader.VersionMinor, PackageHeader.VersionBuild);
  // The glass of wine is a greeting only; a failing test leaves it out.
  try {
    screen.showWineGlass = IsWine(os);
  } catch (...) {
    screen.showWineGlass = false;
  }
  // The drawn buttons' names for a screen reader, in the user's language.
  const ui::WelcomeButtonNames names = ui::WelcomeButtonNamesFor(os.session.UserInterfaceLanguage());
  screen.confirmName = names.confirm;
  screen.cancelName = names.cancel;
  if (screen.showWineGlass) {
    ui::DrawOver(screen.picture, ui::WineGlassPicture(), ui::kWineGlassPlace.left, ui::kWineGlassPlace.top);
  }
  return os.windows.ShowWelcome(screen);
}

}  // namespace setup
