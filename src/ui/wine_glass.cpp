// The small picture of a tilted glass of red wine (20 x 32 pixels on white),
// drawn in code: an upright glass (bowl, stem, foot) turned by a few degrees,
// the wine's surface level as it would be in a tilted glass. And the drawing
// of one picture over another with white as the transparent colour.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cmath>

#include "ui/wine_glass.h"

namespace setup::ui {
namespace {

constexpr int kWidth = 20;
constexpr int kHeight = 32;
constexpr double kTilt = 0.2;       // radians, about 11 degrees to the right
constexpr double kPivotX = 7.5;     // the glass turns about the foot's middle
constexpr double kPivotY = 29.0;
constexpr double kWineLevel = 9.5;  // the wine's surface, in picture rows

struct Colour {
  std::uint8_t r, g, b;
};
constexpr Colour kOutline{108, 114, 128};
constexpr Colour kGlass{226, 234, 246};
constexpr Colour kShine{250, 252, 255};
constexpr Colour kWine{142, 10, 38};
constexpr Colour kWineLight{200, 44, 74};

enum class Part { None, Bowl, Stem, Foot };

// The upright glass in its own coordinates (x across, y down, centre x 7.5).
Part UprightPart(double x, double y) {
  const double dx = x - kPivotX;
  // Bowl: sides from the rim (y 1.5) down to y 8, then half an ellipse to y 16.
  if (y >= 1.5 && y < 8.0 && std::fabs(dx) <= 5.2 - (8.0 - y) * 0.1) return Part::Bowl;
  if (y >= 8.0 && y <= 16.0) {
    const double t = (y - 8.0) / 8.0;
    if (std::fabs(dx) <= 5.2 * std::sqrt(std::max(0.0, 1.0 - t * t))) return Part::Bowl;
  }
  if (y > 16.0 && y < 27.5 && std::fabs(dx) <= 0.75) return Part::Stem;
  if (y >= 27.0 && y <= 30.0) {
    const double t = (y - 28.5) / 1.5;
    if (std::fabs(dx) <= 5.0 * std::sqrt(std::max(0.0, 1.0 - t * t))) return Part::Foot;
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

// True when a neighbour of the point (the eight around it) lies outside the glass.
bool OnEdge(double x, double y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx != 0 || dy != 0) && PartAt(x + dx, y + dy) == Part::None) return true;
    }
  }
  return false;
}

void Put(platform::Picture& picture, int x, int y, Colour colour) {
  std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
  p[0] = colour.b;
  p[1] = colour.g;
  p[2] = colour.r;
  p[3] = 0;
}

}  // namespace

platform::Picture WineGlassPicture() {
  platform::Picture picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 255);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const Part part = PartAt(cx, cy);
      if (part == Part::None) continue;
      Colour colour = kOutline;  // stem, foot and every edge
      if (part == Part::Bowl && !OnEdge(cx, cy)) {
        if (cy >= kWineLevel) {
          colour = cy < kWineLevel + 1.0 ? kWineLight : kWine;
        } else {
          colour = PartAt(cx - 2, cy) == Part::None ? kShine : kGlass;  // light on the left wall
        }
      } else if (part == Part::Bowl && cy >= kWineLevel + 1.0 && PartAt(cx, cy + 1) != Part::None) {
        colour = kWine;  // the wine touches the glass's sides
      }
      Put(picture, x, y, colour);
    }
  }
  return picture;
}

void DrawOver(platform::Picture& target, const platform::Picture& sprite, int left, int top) {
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
