// The small picture of a tilted glass of red wine (20 x 32 pixels on white),
// drawn in code: an upright glass (bowl, stem, foot) turned by a few degrees,
// the wine's surface level as it would be in a tilted glass. And the drawing
// of one picture over another with white as the transparent colour.
#include <algorithm>
#include <cmath>

#include "ui/picture.h"

namespace setup::ui {
namespace {

constexpr int kWidth = 20;
constexpr int kHeight = 32;
constexpr double kTilt = 0.21;      // radians, about 12 degrees to the right
constexpr double kPivotX = 10.0;    // the glass turns about the foot's middle
constexpr double kPivotY = 29.0;
constexpr double kWineLevel = 12.5; // the wine's surface, in picture rows

struct Colour {
  std::uint8_t r, g, b;
};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kOutline{118, 124, 138};
constexpr Colour kGlass{222, 232, 244};
constexpr Colour kWine{142, 10, 38};
constexpr Colour kWineLight{196, 40, 70};

enum class Part { None, Bowl, Stem, Foot };

// The upright glass in its own coordinates (x across, y down, centre x 10).
Part UprightPart(double x, double y) {
  const double dx = x - 10.0;
  // Bowl: straight sides from the rim (y 2) down to y 8, then half an ellipse to y 17.
  if (y >= 2.0 && y < 8.0 && std::fabs(dx) <= 6.0 - (8.0 - y) * 0.12) return Part::Bowl;
  if (y >= 8.0 && y <= 17.0) {
    const double t = (y - 8.0) / 9.0;
    if (std::fabs(dx) <= 6.0 * std::sqrt(std::max(0.0, 1.0 - t * t))) return Part::Bowl;
  }
  if (y > 17.0 && y < 27.5 && std::fabs(dx) <= 0.9) return Part::Stem;
  if (y >= 27.5 && y <= 30.0) {
    const double t = (y - 28.75) / 1.25;
    if (std::fabs(dx) <= 6.0 * std::sqrt(std::max(0.0, 1.0 - t * t))) return Part::Foot;
  }
  return Part::None;
}

// The part of the tilted glass at a point of the picture.
Part PartAt(double x, double y) {
  const double c = std::cos(kTilt), s = std::sin(kTilt);
  const double rx = x - kPivotX, ry = y - kPivotY;
  // Turn the point back by the tilt to find it on the upright glass.
  return UprightPart(kPivotX + rx * c + ry * s, kPivotY - rx * s + ry * c);
}

void Put(sys::Picture& picture, int x, int y, Colour colour) {
  std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
  p[0] = colour.b;
  p[1] = colour.g;
  p[2] = colour.r;
  p[3] = 0;
}

}  // namespace

sys::Picture WineGlassPicture() {
  sys::Picture picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 255);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const Part part = PartAt(cx, cy);
      if (part == Part::None) continue;
      const bool edge = PartAt(cx - 1, cy) == Part::None || PartAt(cx + 1, cy) == Part::None ||
                        PartAt(cx, cy - 1) == Part::None || PartAt(cx, cy + 1) == Part::None;
      Colour colour = kGlass;
      if (part == Part::Bowl && cy >= kWineLevel) {
        colour = cy < kWineLevel + 1.0 ? kWineLight : kWine;
        if (edge) colour = kWine;
      } else if (edge) {
        colour = kOutline;
      }
      Put(picture, x, y, colour);
    }
  }
  return picture;
}

void DrawOver(sys::Picture& target, const sys::Picture& sprite, int left, int top) {
  for (int y = 0; y < sprite.height; ++y) {
    const int ty = top + y;
    if (ty < 0 || ty >= target.height) continue;
    for (int x = 0; x < sprite.width; ++x) {
      const int tx = left + x;
      if (tx < 0 || tx >= target.width) continue;
      const std::uint8_t* from = sprite.pixels.data() + (static_cast<std::size_t>(y) * sprite.width + x) * 4;
      if (from[0] == 255 && from[1] == 255 && from[2] == 255) continue;  // white is transparent
      std::uint8_t* to = target.pixels.data() + (static_cast<std::size_t>(ty) * target.width + tx) * 4;
      std::copy(from, from + 4, to);
    }
  }
}

}  // namespace setup::ui
