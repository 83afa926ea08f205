// The builder refuses a welcome picture that the setup would refuse, naming
// the picture file and the reason, and writes no setup file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/core/kit_error.h"
#include "kit/pack/builder.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

using setup::testing::MakeJpeg;
using testing::FakeStub;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

TEST(SetupkitPicture, BuildRefusesAPictureTheSetupCannotShow) {
  std::vector<std::uint8_t> cut = MakeJpeg(64, 48);
  cut.resize(cut.size() - 40);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> jpeg;
    const char* reason;  // empty: the build succeeds
  };
  const Case cases[] = {
      {"too large", setup::testing::WithFrameSize(MakeJpeg(8, 8), 32769, 32768),
       "too large: 32769 x 32768 pixels (at most 4096 x 4096 pixels)"},
      {"cut short", cut, "Premature end of JPEG file"},
      {"no components", setup::testing::WithoutComponents(MakeJpeg(8, 8)), "Empty JPEG image"},
      {"not decodable", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 0xFF, 0xD9},
       "cannot be decoded"},
      {"the designed size", MakeJpeg(400, 269), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    WriteBytes(dir / "stub.exe", FakeStub());
    WriteText(dir / "a.txt", "hello");
    WriteBytes(dir / "welcome picture.jpg", c.jpeg);
    WriteText(dir / "setup.toml",
              "[package]\npicture = \"welcome picture.jpg\"\n"
              "[[item]]\nsource = \"a.txt\"\nkind = \"copy\"\nparameters = \"[APPDATAFOLDER]\"\n");
    std::string refusal;
    try {
      BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "setup.exe");
    } catch (const KitError& e) {
      refusal = e.what();
    }
    if (*c.reason == '\0') {
      EXPECT_EQ(refusal, "");
      EXPECT_TRUE(std::filesystem::exists(dir / "setup.exe"));
      continue;
    }
    EXPECT_NE(refusal.find("picture " + (dir / "welcome picture.jpg").string() + ": "), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe"));
  }
}

}  // namespace
}  // namespace setupkit
