// The welcome picture's size and the welcome screen's button zones.
#include "kit/identity/welcome_picture.h"

namespace setupkit {
namespace {

// The screen's layout (ui/welcome_layout.h): the buttons are zones of the
// picture, bounds included, and clicks count only in its bottom 35 rows.
constexpr int kDesignedWidth = 400;
constexpr int kDesignedHeight = 269;
constexpr int kZoneRight = 320;    // the Cancel zone's right edge
constexpr int kZoneTop = 237;
constexpr int kZoneBottom = 260;
constexpr int kClickStrip = 35;
constexpr const char* kZones = "Install x 68..187 and Cancel x 201..320, both y 237..260";

}  // namespace

std::optional<PictureSize> ReadJpegSize(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or scan data before any frame
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > jpeg.size()) return std::nullopt;
      const int height = (jpeg[at + 5] << 8) | jpeg[at + 6];
      const int width = (jpeg[at + 7] << 8) | jpeg[at + 8];
      return PictureSize{width, height};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::string> WelcomePictureProblem(PictureSize size) {
  const std::string shown = "is " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
  if (size.width <= kZoneRight || size.height <= kZoneBottom) {
    return shown + ": the welcome screen's buttons are the zones " + kZones +
           ", which lie outside it, so no button can be clicked (only Enter and Escape work); draw the picture "
           "400 x 269 with its buttons on those zones";
  }
  if (size.height - kClickStrip > kZoneTop) {
    return shown + ": the welcome screen's buttons are the zones " + kZones +
           ", and only the picture's bottom 35 rows take clicks (the rest drags the window), so in a picture "
           "higher than 272 no button can be clicked (only Enter and Escape work); draw it 400 x 269 with its "
           "buttons on those zones";
  }
  if (size.width != kDesignedWidth || size.height != kDesignedHeight) {
    return shown + ", the welcome screen is designed for 400 x 269; its buttons are the zones " +
           std::string(kZones) + ": draw them there";
  }
  return std::nullopt;
}

}  // namespace setupkit
