// The welcome screen's logic (see welcome_screen.h).
#include "ui/welcome_screen.h"

#include <string>

#include "package/header_text.h"
#include "picture/jpeg_picture.h"
#include "system/machine_facts.h"
#include "ui/welcome_accessibility.h"
#include "ui/welcome_layout.h"
#include "ui/wine_glass.h"

namespace setup::ui {

bool ShowWelcomeScreen(platform::Platform& os, const std::optional<std::vector<std::uint8_t>>& picture,
                       const package::PackageHeader& header) {
  platform::WelcomeScreen screen;
  // A picture that cannot be decoded raises here, before any window shows.
  // The decoded copy lives only as long as the window.
  screen.picture =
      picture::DecodeJpeg(picture ? std::span<const std::uint8_t>(*picture) : std::span<const std::uint8_t>{});
  screen.title = package::HeaderText(os.session, header.Title);
  screen.versionLine =
      VersionLine(header.VersionMajor, header.VersionMinor, header.VersionBuild);
  // The glass of wine is a greeting only; a failing test leaves it out.
  try {
    screen.showWineGlass = system::IsWine(os);
  } catch (...) {
    screen.showWineGlass = false;
  }
  // The drawn buttons' names for a screen reader, in the user's language.
  const WelcomeButtonNames names = WelcomeButtonNamesFor(os.session.UserInterfaceLanguage());
  screen.confirmName = names.confirm;
  screen.cancelName = names.cancel;
  if (screen.showWineGlass) {
    DrawOver(screen.picture, WineGlassPicture(), kWineGlassPlace.left, kWineGlassPlace.top);
  }
  return os.windows.ShowWelcome(screen);
}

}  // namespace setup::ui
