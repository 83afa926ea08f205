// Scaling the dialogs' designed pixel layouts to the screen's pixels per
// inch. The Install Options, download and progress windows are designed at
// 96 dots per inch; on a denser screen every place, size and font height
// grows by dpi / 96, so that nothing is clipped and the controls keep their
// proportions. The welcome screen is never scaled (its picture is shown
// pixel for pixel).
#pragma once
#include "ui/pixel_rect.h"

namespace setup::ui {

// The pixels per inch the layouts are designed for.
inline constexpr int kDesignDpi = 96;

// One screen's scale: designed pixels in, screen pixels out.
class DpiScale {
 public:
  // The scale for `dpi`; a value outside 48..960 (an unknown answer) counts as 96.
  explicit constexpr DpiScale(int dpi = kDesignDpi) : dpi_(dpi >= 48 && dpi <= 960 ? dpi : kDesignDpi) {}

  // The pixels per inch this scale is for.
  constexpr int Dpi() const { return dpi_; }

  // A length: value x dpi / 96, rounded to the nearest pixel (halves away from zero).
  constexpr int operator()(int value) const {
    const long long scaled = static_cast<long long>(value) * dpi_;
    return static_cast<int>(scaled >= 0 ? (scaled + kDesignDpi / 2) / kDesignDpi
                                        : -((-scaled + kDesignDpi / 2) / kDesignDpi));
  }

  // A rectangle: its edges are scaled, so rectangles that touch keep touching.
  constexpr PixelRect operator()(const PixelRect& r) const {
    const int left = (*this)(r.left), top = (*this)(r.top);
    return {left, top, (*this)(r.left + r.width) - left, (*this)(r.top + r.height) - top};
  }

 private:
  int dpi_;
};

}  // namespace setup::ui
