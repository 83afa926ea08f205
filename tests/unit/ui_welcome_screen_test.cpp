// What the welcome screen is given: picture, title, version line and the
// Wine greeting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake/fake_platform.h"
#include "setup/installer.h"

namespace setup {
namespace {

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakePlatform fx;
    if (c.wine) {
      fx.registry.CreateKey(sys::Hive::CurrentUser, L"\\SOFTWARE\\Wine");
      fx.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
    }
    fx.windows.welcomeResult = c.confirmed;
    TDataModule1 installer(fx.platform);
    installer.PictureStream = std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9};
    const std::string title = "Quorvix f\xFCr alle";  // ANSI text: u with diaeresis
    installer.PackageHeader.Title.length = static_cast<std::uint8_t>(title.size());
    std::memcpy(installer.PackageHeader.Title.text, title.data(), title.size());
    installer.PackageHeader.VersionMajor = c.major;
    installer.PackageHeader.VersionMinor = c.minor;
    installer.PackageHeader.VersionBuild = c.build;

    EXPECT_EQ(installer.ShowWelcomeScreen(), c.confirmed);
    ASSERT_EQ(fx.windows.welcomes.size(), 1u);
    EXPECT_EQ(fx.windows.welcomes[0].pictureSize, 4u);
    EXPECT_EQ(fx.windows.welcomes[0].title, L"Quorvix f\u00FCr alle");
    EXPECT_EQ(fx.windows.welcomes[0].versionLine, c.versionLine);
    EXPECT_EQ(fx.windows.welcomes[0].showWineGlass, c.wine);
  }
}

}  // namespace
}  // namespace setup
