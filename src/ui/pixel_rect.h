// A rectangle in a window's client pixels, shared by the windows' layouts.
#pragma once

namespace setup::ui {

// Left and top edge, width and height, in pixels.
struct PixelRect {
  int left = 0, top = 0, width = 0, height = 0;
  // True when (x, y) lies inside, every edge included.
  constexpr bool Contains(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace setup::ui
