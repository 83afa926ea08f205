// The unpack progress window's layout at 96 dots per inch: a client area of
// 380 x 76, the file name at the top, the bar below it. The Windows window
// (ui/win32/unpack_progress_window.cpp) scales it to the screen (ui/dpi_scale.h).
#pragma once
#include "ui/pixel_rect.h"

namespace setup::ui {

inline constexpr int kProgressClientWidth = 380;
inline constexpr int kProgressClientHeight = 76;
inline constexpr PixelRect kProgressName{14, 12, kProgressClientWidth - 28, 18};
inline constexpr PixelRect kProgressBar{14, 40, kProgressClientWidth - 28, 20};
// The file name's font (Tahoma), character height in pixels.
inline constexpr int kProgressFont = 13;

}  // namespace setup::ui
