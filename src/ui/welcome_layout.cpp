// The welcome screen's geometry and rules (see welcome_layout.h).
#include "ui/welcome_layout.h"

namespace setup::ui {
namespace {

// A zone of the picture as a rectangle of the window's client pixels (the
// picture is drawn at the client area's top left corner, never scaled).
constexpr PixelRect ClientRect(picture::WelcomeZone zone) {
  return {zone.left, zone.top, zone.right - zone.left + 1, zone.bottom - zone.top + 1};
}

constexpr PixelRect kConfirmZone = ClientRect(picture::kConfirmZone);
constexpr PixelRect kCancelZone = ClientRect(picture::kCancelZone);
constexpr int kDesignPixelsPerInch = 96;
constexpr int kPointsPerInch = 72;

// a x b / c rounded to the nearest integer, halves away from zero (MulDiv).
int MulDivRounded(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

WelcomeAction ZoneAt(int x, int y) {
  if (kConfirmZone.Contains(x, y)) return WelcomeAction::Confirm;
  if (kCancelZone.Contains(x, y)) return WelcomeAction::Cancel;
  return WelcomeAction::None;
}

PixelRect ZonePlace(WelcomeAction zone) {
  switch (zone) {
    case WelcomeAction::Confirm:
      return kConfirmZone;
    case WelcomeAction::Cancel:
      return kCancelZone;
    default:
      return {};
  }
}

bool DragsWindow(int y, int pictureHeight) { return y < pictureHeight - picture::kClickStripHeight; }

WelcomeAction KeyAction(unsigned key) {
  switch (key) {
    case kKeyEnter:
    case kKeySpace:
      return WelcomeAction::Confirm;
    case kKeyEscape:
      return WelcomeAction::Cancel;
    default:
      return WelcomeAction::None;
  }
}

int ScaleTo96(int value, int pixelsPerInch) {
  if (pixelsPerInch <= 0) return value;
  return value * kDesignPixelsPerInch / pixelsPerInch;
}

WelcomeTextMetrics TextMetricsAt(int pixelsPerInch) {
  if (pixelsPerInch <= 0) pixelsPerInch = kDesignPixelsPerInch;
  // The designed fonts in points (a pixel height at 96 dots per inch); the
  // window system keeps a font's size in points when it scales the window.
  const int headingPoints = MulDivRounded(kHeadingFontPixels, kPointsPerInch, kDesignPixelsPerInch);
  const int versionPoints = MulDivRounded(kVersionFontPixels, kPointsPerInch, kDesignPixelsPerInch);
  const int loadedTop = MulDivRounded(kVersionLine.top, pixelsPerInch, kDesignPixelsPerInch);
  const int loadedWidth = MulDivRounded(kVersionLine.width, pixelsPerInch, kDesignPixelsPerInch);

  WelcomeTextMetrics m{};
  m.headingFontPoints = ScaleTo96(headingPoints, pixelsPerInch);
  m.versionFontPoints = ScaleTo96(versionPoints, pixelsPerInch);
  m.versionTop = ScaleTo96(loadedTop, pixelsPerInch);
  m.versionWidth = ScaleTo96(loadedWidth, pixelsPerInch);
  m.headingFontPixels = MulDivRounded(m.headingFontPoints, pixelsPerInch, kPointsPerInch);
  m.versionFontPixels = MulDivRounded(m.versionFontPoints, pixelsPerInch, kPointsPerInch);
  return m;
}

std::wstring VersionLine(std::uint16_t major, std::uint16_t minor, std::uint16_t build) {
  if (major == 0) return {};
  return L"V " + std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build);
}

}  // namespace setup::ui
