// Pictures of the welcome screen: decoding the package's JPEG picture, the
// small picture of a glass of red wine, and drawing one over the other.
#pragma once
#include <cstdint>
#include <span>

#include "system/platform.h"

namespace setup::ui {

// Decodes a baseline JPEG image held in memory into 32-bit pixels. Raises
// std::runtime_error naming the fault when the data is no decodable JPEG.
sys::Picture DecodeJpeg(std::span<const std::uint8_t> jpeg);

// The 20 x 32 picture of a tilted glass of red wine on a white ground.
sys::Picture WineGlassPicture();

// Draws `sprite` onto `target` with its top left corner at (left, top),
// leaving out the sprite's white pixels (white is transparent) and whatever
// falls outside the target.
void DrawOver(sys::Picture& target, const sys::Picture& sprite, int left, int top);

}  // namespace setup::ui
