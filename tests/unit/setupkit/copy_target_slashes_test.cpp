// setupkit and copy targets written with forward slashes: the target is
// stored with backslashes, as the setup checks and uses it, so that every
// level meets the same checks; a program's parameters stay as written.
#include <gtest/gtest.h>

#include "kit/manifest/manifest.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

using testing::FakeProgram;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

TEST(SetupkitCopyTargets, ForwardSlashesAreStoredAsBackslashes) {
  TempFolder dir;
  WriteBytes(dir / "tool.exe", FakeProgram("tool"));
  WriteText(dir / "codec.dll", "codec");
  const Manifest m = ParseManifest(
      "[[item]]\nsource = \"tool.exe\"\nkind = \"run\"\nparameters = \"/dir=C:/x /q\"\n"
      "[[item]]\nsource = \"codec.dll\"\nkind = \"copy\"\nparameters = \"[COMMONAPPDATAFOLDER]/Veltrane/Quorvix\"\n"
      "[[item]]\nsource = \"codec.dll\"\nname = \"other.dll\"\nkind = \"copy-keep\"\nparameters = \"C:/ProgramData/Veltrane/\"\n",
      dir.path(), "m");
  ASSERT_EQ(m.items.size(), 3u);
  EXPECT_EQ(m.items[0].parameters, "/dir=C:/x /q");
  EXPECT_EQ(m.items[1].parameters, "[COMMONAPPDATAFOLDER]\\Veltrane\\Quorvix");
  EXPECT_EQ(m.items[2].parameters, "C:\\ProgramData\\Veltrane\\");
}

}  // namespace
}  // namespace setupkit
