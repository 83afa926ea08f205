// The welcome screen: what it is given (decoded picture with the Wine
// greeting, title, version line), its button zones, drag area, keys and
// text scaling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake/fake_platform.h"
#include "jpeg_support.h"
#include "package/records.h"
#include "picture/jpeg_picture.h"
#include "ui/welcome_layout.h"
#include "ui/welcome_screen.h"
#include "ui/wine_glass.h"

namespace setup {
namespace {

using ui::WelcomeAction;

// The colour of the pixel at (x, y) as 0xRRGGBB.
std::uint32_t PixelAt(const platform::Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

struct Screen {
  explicit Screen(bool wine) {
    if (wine) {
      fx.registry.CreateKey(platform::Hive::CurrentUser, L"\\SOFTWARE\\Wine");
      fx.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
    }
  }
  fake::FakePlatform fx;
};

TEST(WelcomeScreen, TitleVersionAndWineGlass) {
  struct Case {
    const char* name;
    std::uint16_t major, minor, build;
    bool wine;
    bool confirmed;
    std::wstring versionLine;
  };
  const Case cases[] = {
      {"version shown", 2, 0, 5, false, true, L"V 2.0.5"},
      {"major 0 hides the version", 0, 9, 1, false, true, L""},
      {"large numbers", 65535, 10, 300, true, false, L"V 65535.10.300"},
  };
  const std::vector<std::uint8_t> jpeg = testing::MakeJpeg(400, 269);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(c.wine);
    auto& fx = screen.fx;
    fx.windows.welcomeResult = c.confirmed;
    package::PackageHeader header{};
    const std::string title = "Quorvix f\xFCr alle";  // ANSI text: u with diaeresis
    header.Title.assign(title);
    header.VersionMajor = c.major;
    header.VersionMinor = c.minor;
    header.VersionBuild = c.build;

    EXPECT_EQ(ui::ShowWelcomeScreen(fx.platform, jpeg, header), c.confirmed);
    ASSERT_EQ(fx.windows.welcomes.size(), 1u);
    EXPECT_EQ(fx.windows.welcomes[0].width, 400);  // the window takes the picture's size
    EXPECT_EQ(fx.windows.welcomes[0].height, 269);
    EXPECT_EQ(fx.windows.welcomes[0].title, L"Quorvix f\u00FCr alle");
    EXPECT_EQ(fx.windows.welcomes[0].versionLine, c.versionLine);
    EXPECT_EQ(fx.windows.welcomes[0].showWineGlass, c.wine);
  }
}

TEST(WelcomeScreen, PictureThatCannotBeDecodedRaisesBeforeAnyWindow) {
  std::vector<std::uint8_t> cut = testing::MakeJpeg(40, 30);
  cut.resize(20);  // the header ends before the frame is known
  const std::vector<std::vector<std::uint8_t>> broken = {
      {}, {'G', 'I', 'F', '8', '9', 'a', 0, 0}, cut, testing::WithFrameSize(testing::MakeJpeg(8, 8), 32769, 32768)};
  for (const auto& picture : broken) {
    fake::FakePlatform fx;
    EXPECT_THROW(ui::ShowWelcomeScreen(fx.platform, picture, package::PackageHeader{}), std::runtime_error);
    EXPECT_TRUE(fx.windows.welcomes.empty());
  }
}

TEST(WelcomePicture, DecodedUnscaledAndTheGlassDrawnOverItWithWhiteTransparent) {
  platform::Picture picture = picture::DecodeJpeg(testing::MakeJpeg(400, 269));
  ASSERT_EQ(picture.width, 400);
  ASSERT_EQ(picture.height, 269);
  ASSERT_EQ(picture.pixels.size(), 400u * 269u * 4u);
  const platform::Picture original = picture;

  const platform::Picture glass = ui::WineGlassPicture();
  ASSERT_EQ(glass.width, 20);
  ASSERT_EQ(glass.height, 32);
  int white = 0, red = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 20; ++x) {
      const std::uint32_t c = PixelAt(glass, x, y);
      if (c == 0xFFFFFF) ++white;
      if ((c >> 16) > 120 && ((c >> 8) & 0xFF) < 60) ++red;
    }
  }
  EXPECT_GT(white, 200);  // a glass on white
  EXPECT_GT(red, 20);     // with red wine in it

  ui::DrawOver(picture, glass, 180, 172);
  for (int y = 0; y < 269; ++y) {
    for (int x = 0; x < 400; ++x) {
      const bool inGlass = x >= 180 && x < 200 && y >= 172 && y < 204;
      const bool glassWhite = inGlass && PixelAt(glass, x - 180, y - 172) == 0xFFFFFF;
      const std::uint32_t expected =
          inGlass && !glassWhite ? PixelAt(glass, x - 180, y - 172) : PixelAt(original, x, y);
      ASSERT_EQ(PixelAt(picture, x, y), expected) << x << "," << y;
    }
  }

  // A picture smaller than the glass's place: the glass is cut off, nothing else changes.
  platform::Picture small = picture::DecodeJpeg(testing::MakeJpeg(190, 180));
  const platform::Picture smallOriginal = small;
  ui::DrawOver(small, glass, 180, 172);
  EXPECT_EQ(small.pixels.size(), smallOriginal.pixels.size());
  EXPECT_EQ(PixelAt(small, 100, 100), PixelAt(smallOriginal, 100, 100));
}

TEST(WelcomeLayout, ButtonZonesIncludeTheirBounds) {
  struct Case {
    int x, y;
    WelcomeAction action;
  };
  const Case cases[] = {
      {68, 237, WelcomeAction::Confirm},  {187, 260, WelcomeAction::Confirm}, {67, 237, WelcomeAction::None},
      {68, 236, WelcomeAction::None},     {188, 250, WelcomeAction::None},    {200, 250, WelcomeAction::None},
      {201, 237, WelcomeAction::Cancel},  {320, 260, WelcomeAction::Cancel},  {320, 261, WelcomeAction::None},
      {321, 250, WelcomeAction::None},    {130, 261, WelcomeAction::None},    {-5, -5, WelcomeAction::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::ZoneAt(c.x, c.y), c.action) << c.x << "," << c.y;
}

TEST(WelcomeLayout, EverythingAboveTheBottomStripDragsTheWindow) {
  // A 269-pixel picture: rows 0..233 drag, 234 and below are client area,
  // where the zones lie.
  EXPECT_TRUE(ui::DragsWindow(0, 269));
  EXPECT_TRUE(ui::DragsWindow(233, 269));
  EXPECT_FALSE(ui::DragsWindow(234, 269));
  EXPECT_FALSE(ui::DragsWindow(300, 269));  // below the picture
  // 272 is the highest picture whose zones can still be clicked; at 300
  // every zone lies in the drag area.
  EXPECT_FALSE(ui::DragsWindow(237, 272));
  EXPECT_TRUE(ui::DragsWindow(237, 273));
  EXPECT_TRUE(ui::DragsWindow(260, 300));
}

TEST(WelcomeLayout, KeysActOnRelease) {
  EXPECT_EQ(ui::KeyAction(13), WelcomeAction::Confirm);
  EXPECT_EQ(ui::KeyAction(32), WelcomeAction::Confirm);
  EXPECT_EQ(ui::KeyAction(27), WelcomeAction::Cancel);
  for (unsigned other : {0u, 9u, 65u /* A */, 78u /* N */, 0x70u /* F1 */, 0x2Eu /* Delete */})
    EXPECT_EQ(ui::KeyAction(other), WelcomeAction::None) << other;
}

TEST(WelcomeLayout, TextsKeepTheirSizeAtEveryScreenDensity) {
  EXPECT_EQ(ui::ScaleTo96(154, 96), 154);
  EXPECT_EQ(ui::ScaleTo96(193, 120), 154);  // 154.4: the remainder is dropped
  EXPECT_EQ(ui::ScaleTo96(11, 144), 7);     // 7.33
  EXPECT_EQ(ui::ScaleTo96(380, 192), 190);

  struct Case {
    int ppi;
    int headingPoints, versionPoints, versionTop, versionWidth, headingPixels, versionPixels;
  };
  const Case cases[] = {
      // At 96 dots per inch nothing changes: 15 and 12 pixel fonts, top 154, width 380.
      {96, 11, 9, 154, 380, 15, 12},
      // 120: loaded top 193 and width 475, back to 154 and 380; 11 pt -> 8 pt, 9 pt -> 7 pt.
      {120, 8, 7, 154, 380, 13, 12},
      // 144: loaded 231 and 570, back to 154 and 380; 11 pt -> 7 pt, 9 pt -> 6 pt.
      {144, 7, 6, 154, 380, 14, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppi);
    const ui::WelcomeTextMetrics m = ui::TextMetricsAt(c.ppi);
    EXPECT_EQ(m.headingFontPoints, c.headingPoints);
    EXPECT_EQ(m.versionFontPoints, c.versionPoints);
    EXPECT_EQ(m.versionTop, c.versionTop);
    EXPECT_EQ(m.versionWidth, c.versionWidth);
    EXPECT_EQ(m.headingFontPixels, c.headingPixels);
    EXPECT_EQ(m.versionFontPixels, c.versionPixels);
  }
}

}  // namespace
}  // namespace setup
