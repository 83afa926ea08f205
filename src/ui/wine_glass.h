// The small picture of a glass of red wine that the welcome screen shows
// under Wine over the package's picture (decoded by picture/jpeg_picture.h),
// and the drawing of one picture over another.
#pragma once
#include "platform/platform.h"

namespace setup::ui {

// The 20 x 32 picture of a tilted glass of red wine on a white ground.
platform::Picture WineGlassPicture();

// Draws `sprite` onto `target` with its top left corner at (left, top),
// leaving out the sprite's white pixels (white is transparent) and whatever
// falls outside the target.
void DrawOver(platform::Picture& target, const platform::Picture& sprite, int left, int top);

}  // namespace setup::ui
