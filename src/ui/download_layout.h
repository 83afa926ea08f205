// The optional downloads dialog's layout at 96 dots per inch: a client area
// of 436 x 252, the controls' places and the fonts' character heights, and
// where the controls stand at the screen's scale (ui/dpi_scale.h) on a client
// area of any height: the two buttons keep their distance to the bottom
// edge when the window is sized. The Windows dialog
// (ui/win32/download_dialog.cpp) places its controls from this.
#pragma once
#include "ui/dpi_scale.h"
#include "ui/pixel_rect.h"

namespace setup::ui {

inline constexpr int kDownloadClientWidth = 436;
inline constexpr int kDownloadClientHeight = 252;
inline constexpr PixelRect kDownloadHeading{8, 8, 417, 17};       // Arial bold 13
inline constexpr PixelRect kDownloadExplanation{24, 31, 389, 48}; // Arial 11, word-wrapped
inline constexpr PixelRect kDownloadList{11, 80, 417, 88};        // Arial 12
inline constexpr PixelRect kDownloadMemo{11, 174, 417, 36};       // Arial italic 11
inline constexpr PixelRect kDownloadButton{266, 219, 113, 25};    // Tahoma bold 11
inline constexpr PixelRect kSkipButton{42, 219, 113, 25};         // Tahoma 11

// Character heights of the fonts, in pixels at 96 dots per inch.
inline constexpr int kDownloadHeadingFont = 13;
inline constexpr int kDownloadTextFont = 11;
inline constexpr int kDownloadListFont = 12;

// The places of the dialog's controls.
struct DownloadPlaces {
  PixelRect heading, explanation, list, memo, download, skip;
};

// Where the controls stand at `scale` on a client area `clientHeight` high:
// each as designed, scaled, but the two buttons at their designed distance
// (scaled) to the bottom edge.
DownloadPlaces DownloadControlPlaces(int clientHeight, DpiScale scale = DpiScale());

}  // namespace setup::ui
