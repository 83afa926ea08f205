// The welcome screen's geometry and rules: where its texts and the small
// Wine picture stand, which button zone of the picture a click falls in
// (the zones themselves are the picture's, picture/welcome_zones.h), which
// part of the window drags it, what the keys do, and how the texts keep their
// 96-dots-per-inch size. The Windows window (ui/win32/welcome_window.cpp)
// only draws what this says and forwards the events.
#pragma once
#include <cstdint>
#include <string>

#include "picture/welcome_zones.h"
#include "ui/pixel_rect.h"

namespace setup::ui {

// What a click or a key on the welcome screen does.
enum class WelcomeAction { None, Confirm, Cancel };

// The heading (the product title): across the whole width at the top, 16 high.
inline constexpr int kHeadingHeight = 16;
// The version line's designed place.
inline constexpr PixelRect kVersionLine{0, 154, 380, 16};
// The small picture shown under Wine.
inline constexpr PixelRect kWineGlassPlace{180, 172, 20, 32};
// The version line's colour (navy), as 0x00BBGGRR.
inline constexpr std::uint32_t kVersionColour = 0x00800000;
// Font heights in pixels at 96 dots per inch.
inline constexpr int kHeadingFontPixels = 15;   // Arial bold
inline constexpr int kVersionFontPixels = 12;   // Arial italic
// Virtual key codes the screen reacts to.
inline constexpr unsigned kKeyEnter = 13;
inline constexpr unsigned kKeySpace = 32;
inline constexpr unsigned kKeyEscape = 27;

// The button zone under (x, y) in picture coordinates (picture/welcome_zones.h:
// confirm x 68..187, cancel x 201..320, both y 237..260, bounds included);
// None elsewhere.
WelcomeAction ZoneAt(int x, int y);

// The place of a button zone in picture (client) pixels; the same on every
// screen, as the picture is never scaled. An empty rectangle for None.
PixelRect ZonePlace(WelcomeAction zone);

// True when a press at picture row `y` drags the window: every row above the
// bottom strip that takes clicks (picture::kClickStripHeight, 35 rows) of a
// picture `pictureHeight` high.
bool DragsWindow(int y, int pictureHeight);

// What releasing virtual key `key` does: Enter and Space confirm, Escape
// cancels, every other key does nothing.
WelcomeAction KeyAction(unsigned key);

// value x 96 / pixelsPerInch in integer arithmetic, the remainder dropped.
int ScaleTo96(int value, int pixelsPerInch);

// The texts' sizes and places after the show handler ran on a screen of
// `pixelsPerInch`: the window system has scaled the designed values by
// pixelsPerInch / 96 when the window was loaded (rounded, font sizes kept in
// points), and the show handler scales the version line's top and width and
// both font sizes in points back by 96 / pixelsPerInch.
struct WelcomeTextMetrics {
  int headingFontPoints;
  int versionFontPoints;
  int versionTop;
  int versionWidth;
  // Character height in screen pixels of a font of `points` on this screen.
  int headingFontPixels;
  int versionFontPixels;
};
WelcomeTextMetrics TextMetricsAt(int pixelsPerInch);

// The version line: "V " and the three numbers joined by "."; empty (no
// line) when `major` is 0.
std::wstring VersionLine(std::uint16_t major, std::uint16_t minor, std::uint16_t build);

}  // namespace setup::ui
