// The Install Options dialog's layout: where each check box stands and how
// tall the dialog grows with the number of boxes, at 96 dots per inch and
// scaled to the screen's (ui/dpi_scale.h). The Windows dialog
// (ui/win32/install_options_dialog.cpp) places its controls from this.
#pragma once
#include "ui/dpi_scale.h"
#include "ui/pixel_rect.h"

namespace setup::ui {

// The dialog's client width.
inline constexpr int kOptionsClientWidth = 243;
// The heading across the top; its text stands at the bottom of this area.
inline constexpr PixelRect kOptionsHeading{0, 0, kOptionsClientWidth, 20};
// The heading's text inside that area.
inline constexpr PixelRect kOptionsHeadingText{0, 4, kOptionsClientWidth, 16};
// OK: left 86, 63 x 21, anchored to the bottom edge 23 pixels above it (as
// designed: top 52 on a client area 75 high).
inline constexpr PixelRect kOptionsOkDesigned{86, 52, 63, 21};
inline constexpr int kOptionsDesignedClientHeight = 75;
// Character heights of the boxes' and the heading's fonts.
inline constexpr int kOptionsFontHeight = 11;
inline constexpr int kOptionsHeadingFontHeight = 13;

// The place of box k (0 for the first): left 10, top 30 + 18 k, 220 x 20.
PixelRect OptionBoxPlace(int k, DpiScale scale = DpiScale());

// The dialog's outer height, title bar and borders included, for `boxes` boxes.
int OptionsOuterHeight(int boxes, DpiScale scale = DpiScale());

// OK's place on a client area `clientHeight` high.
PixelRect OptionsOkPlace(int clientHeight, DpiScale scale = DpiScale());

}  // namespace setup::ui
