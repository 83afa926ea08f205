// The welcome picture's size against the welcome screen's button zones
// (the setup's own, picture/welcome_zones.h).
#include "kit/identity/welcome_picture.h"

#include "picture/welcome_zones.h"

namespace setupkit {
namespace {

using setup::picture::kCancelZone;
using setup::picture::kClickStripHeight;
using setup::picture::kConfirmZone;
using setup::picture::kWelcomePictureHeight;
using setup::picture::kWelcomePictureWidth;

// The messages name both zones' rows once.
static_assert(kConfirmZone.top == kCancelZone.top && kConfirmZone.bottom == kCancelZone.bottom);
// The cancelling zone stands right of the confirming one.
static_assert(kConfirmZone.right < kCancelZone.left);

// "W x H".
std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// The zones as the messages name them.
std::string ZonesText() {
  const auto span = [](int from, int to) { return std::to_string(from) + ".." + std::to_string(to); };
  return "Install x " + span(kConfirmZone.left, kConfirmZone.right) + " and Cancel x " +
         span(kCancelZone.left, kCancelZone.right) + ", both y " + span(kConfirmZone.top, kConfirmZone.bottom);
}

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
  const std::string shown = "is " + SizeText(size.width, size.height) + " pixels";
  const std::string designed = SizeText(kWelcomePictureWidth, kWelcomePictureHeight);
  if (size.width <= kCancelZone.right || size.height <= kCancelZone.bottom) {
    return shown + ": the welcome screen's buttons are the zones " + ZonesText() +
           ", which lie outside it, so no button can be clicked (only Enter and Escape work); draw the picture " +
           designed + " with its buttons on those zones";
  }
  if (size.height - kClickStripHeight > kConfirmZone.top) {
    return shown + ": the welcome screen's buttons are the zones " + ZonesText() + ", and only the picture's bottom " +
           std::to_string(kClickStripHeight) +
           " rows take clicks (the rest drags the window), so in a picture higher than " +
           std::to_string(kConfirmZone.top + kClickStripHeight) +
           " no button can be clicked (only Enter and Escape work); draw it " + designed +
           " with its buttons on those zones";
  }
  if (size.width != kWelcomePictureWidth || size.height != kWelcomePictureHeight) {
    return shown + ", the welcome screen is designed for " + designed + "; its buttons are the zones " + ZonesText() +
           ": draw them there";
  }
  return std::nullopt;
}

}  // namespace setupkit
