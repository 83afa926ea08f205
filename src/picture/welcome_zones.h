// The welcome picture's button zones: the welcome screen has no buttons of
// its own, the picture carries them drawn, and a click counts by where it
// falls on the picture. The screen (ui/welcome_layout.h) acts on these
// zones, the builder checks a picture's size against them, and the
// end-to-end tests click them (tools/wine/builds.py reads them from here).
#pragma once

namespace setup::picture {

// A zone of the picture, in picture pixels, every edge included.
struct WelcomeZone {
  int left = 0, top = 0, right = 0, bottom = 0;
  // True when (x, y) lies inside.
  constexpr bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The size the welcome screen is designed for.
inline constexpr int kWelcomePictureWidth = 400;
inline constexpr int kWelcomePictureHeight = 269;

// The zones of the confirming (Install) and the cancelling button.
inline constexpr WelcomeZone kConfirmZone{68, 237, 187, 260};
inline constexpr WelcomeZone kCancelZone{201, 237, 320, 260};

// The bottom strip of the picture that takes clicks; every row above it
// drags the window.
inline constexpr int kClickStripHeight = 35;

}  // namespace setup::picture
