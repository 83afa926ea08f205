// The Install Options dialog's layout: where each check box stands and how
// tall the dialog grows with the number of boxes. The Windows dialog
// (ui/win32/install_options_dialog.cpp) places its controls from this.
#pragma once
#include "ui/pixel_rect.h"

namespace setup::ui {

// The dialog's client width.
inline constexpr int kOptionsClientWidth = 243;
// The heading across the top; its text stands at the bottom of this area.
inline constexpr PixelRect kOptionsHeading{0, 0, kOptionsClientWidth, 20};
// OK: left 86, 63 x 21, anchored to the bottom edge 23 pixels above it (as
// designed: top 52 on a client area 75 high).
inline constexpr PixelRect kOptionsOkDesigned{86, 52, 63, 21};
inline constexpr int kOptionsDesignedClientHeight = 75;

// The place of box k (0 for the first): left 10, top 30 + 18 k, 220 x 20.
PixelRect OptionBoxPlace(int k);

// The dialog's outer height, title bar and borders included, for `boxes` boxes.
int OptionsOuterHeight(int boxes);

// OK's place on a client area `clientHeight` high.
PixelRect OptionsOkPlace(int clientHeight);

}  // namespace setup::ui
