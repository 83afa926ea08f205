// setupkit manifests: every refusal names the manifest entry at fault and
// leaves no output file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include "kit/commands/stub_locator.h"
#include "kit/core/kit_error.h"
#include "kit/manifest/manifest.h"
#include "kit/pack/builder.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

using testing::FakeJpeg;
using testing::FakeProgram;
using testing::FakeStub;
using testing::FolderEntries;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

constexpr const char* kTwoItems = R"(
[[item]]
source = "a.exe"
kind = "run"
[[item]]
source = "b.exe"
kind = "run"
)";

std::string Items(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "[[item]]\nsource = \"a.exe\"\nname = \"f" + std::to_string(i) + ".exe\"\nkind = \"run\"\n";
  return s;
}

struct Refusal {
  const char* what;
  std::string manifest;
  std::vector<std::string> expected;  // parts of the message
};

std::vector<Refusal> Refusals() {
  const std::string caption300(300, 'c');
  return {
      {"unknown top-level key", std::string("[pakage]\ntitle = \"x\"\n") + kTwoItems,
       {"manifest: unknown key \"pakage\""}},
      {"unknown package key", std::string("[package]\ntitel = \"x\"\n") + kTwoItems, {"package: unknown key \"titel\""}},
      {"unknown item key", "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\noptinal = true\n",
       {"item 1 (\"a.exe\"): unknown key \"optinal\""}},
      {"caption longer than its field",
       std::string(kTwoItems) + "[[item]]\nsource = \"helper.exe\"\nkind = \"run\"\ncaption = \"" + caption300 + "\"\n",
       {"item 3 (\"helper.exe\"): caption is 300 bytes, the field holds 255"}},
      {"title longer than its field", "[package]\ntitle = \"" + std::string(50, 't') + "\"\n" + kTwoItems,
       {"package: title is 50 bytes, the field holds 49"}},
      {"options caption longer than its field", "[package]\noptions_caption = \"" + std::string(17, 'o') + "\"\n" + kTwoItems,
       {"package: options_caption is 17 bytes, the field holds 16"}},
      {"fail text longer than its field", "[package]\nfail_text = \"" + std::string(33, 'f') + "\"\n" + kTwoItems,
       {"package: fail_text is 33 bytes, the field holds 32"}},
      {"character outside Windows-1252", std::string("[package]\ndone_text = \"完成\"\n") + kTwoItems,
       {"package: done_text holds U+5B8C", "Windows-1252"}},
      {"character outside Windows-1252 in a name", "[[item]]\nsource = \"a.exe\"\nname = \"Ω.exe\"\nkind = \"run\"\n",
       {"item 1 (\"Ω.exe\"): name holds U+03A9"}},
      {"parameters longer than their field",
       "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\nparameters = \"" + std::string(256, 'p') + "\"\n",
       {"item 1 (\"a.exe\"): parameters is 256 bytes, the field holds 255"}},
      {"name with a slash", "[[item]]\nsource = \"a.exe\"\nname = \"sub/a.exe\"\nkind = \"run\"\n",
       {"item 1 (\"sub/a.exe\"): name", "folder parts"}},
      {"name with a backslash", "[[item]]\nsource = \"a.exe\"\nname = \"sub\\\\a.exe\"\nkind = \"run\"\n",
       {"item 1 (\"sub\\a.exe\"): name", "folder parts"}},
      {"name with a drive", "[[item]]\nsource = \"a.exe\"\nname = \"C:a.exe\"\nkind = \"run\"\n", {"folder parts"}},
      {"empty name", "[[item]]\nsource = \"a.exe\"\nname = \"\"\nkind = \"run\"\n", {"item 1: name is empty"}},
      {"dot-dot name", "[[item]]\nsource = \"a.exe\"\nname = \"..\"\nkind = \"run\"\n", {"is not a file name"}},
      {"device name", "[[item]]\nsource = \"a.exe\"\nname = \"con.txt\"\nkind = \"run\"\n",
       {"item 1 (\"con.txt\"): name \"con.txt\" is not a plain file name: it is a reserved device name"}},
      {"numbered device name", "[[item]]\nsource = \"a.exe\"\nname = \"LPT3\"\nkind = \"run\"\n",
       {"is a reserved device name"}},
      {"trailing dot", "[[item]]\nsource = \"a.exe\"\nname = \"a.exe.\"\nkind = \"run\"\n",
       {"ends in a dot or a space"}},
      {"control character", "[[item]]\nsource = \"a.exe\"\nname = \"a\\u0007.exe\"\nkind = \"run\"\n",
       {"holds a control character"}},
      {"no items", "[package]\ntitle = \"x\"\n", {"manifest: no [[item]] entries"}},
      {"101 items", Items(101), {"manifest: 101 items; a package holds at most 100"}},
      {"missing source", "[[item]]\nsource = \"nothere.exe\"\nkind = \"run\"\n",
       {"item 1 (\"nothere.exe\"): source \"nothere.exe\" not found"}},
      {"source is a folder", "[[item]]\nsource = \"sub\"\nkind = \"run\"\n", {"item 1 (\"sub\"): source \"sub\" is a folder with no files"}},
      {"missing picture", std::string("[package]\npicture = \"nope.jpg\"\n") + kTwoItems,
       {"package: picture \"nope.jpg\" not found"}},
      {"picture that is no JPEG", std::string("[package]\npicture = \"a.exe\"\n") + kTwoItems,
       {"package: picture \"a.exe\" is not a JPEG image"}},
      {"unknown kind", "[[item]]\nsource = \"a.exe\"\nkind = \"exe\"\n",
       {"item 1 (\"a.exe\"): kind \"exe\" is not one of run, msi, copy, copy-keep, none"}},
      {"missing kind", "[[item]]\nsource = \"a.exe\"\n", {"item 1 (\"a.exe\"): kind is missing"}},
      {"unknown pack mode", std::string("[package]\npack_mode = \"zip\"\n") + kTwoItems,
       {"package: pack_mode \"zip\" is not one of bzip2, stored, auto"}},
      {"version with two numbers", std::string("[package]\nversion = \"1.2\"\n") + kTwoItems,
       {"package: version \"1.2\""}},
      {"version with a letter", std::string("[package]\nversion = \"1.2.x\"\n") + kTwoItems,
       {"package: version \"1.2.x\""}},
      {"version number above 65535", std::string("[package]\nversion = \"1.65536.0\"\n") + kTwoItems,
       {"package: version \"1.65536.0\""}},
      {"version with a sign", std::string("[package]\nversion = \"1.+2.3\"\n") + kTwoItems,
       {"package: version \"1.+2.3\""}},
      {"negative order", "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\norder = -1\n",
       {"item 1 (\"a.exe\"): order must be a whole number from 0 to 2147483647"}},
      {"order above the limit", "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\norder = 2147483648\n",
       {"item 1 (\"a.exe\"): order must be"}},
      {"flag that is not a boolean", "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\noptional = \"yes\"\n",
       {"item 1 (\"a.exe\"): optional must be true or false"}},
      {"text that is not a string", "[package]\ntitle = 5\n" + std::string(kTwoItems), {"package: title must be a text"}},
      {"two sources under one name",
       "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\n[[item]]\nsource = \"b.exe\"\nname = \"A.EXE\"\nkind = \"run\"\n",
       {"item 2 (\"A.EXE\"): name is already used by item 1"}},
      {"broken TOML", "[package\ntitle = \"x\"\n", {"setup.toml:1:"}},
  };
}

TEST(SetupkitManifest, RefusalsNameTheEntryAndLeaveNoOutput) {
  for (const Refusal& r : Refusals()) {
    SCOPED_TRACE(r.what);
    TempFolder dir;
    WriteBytes(dir / "stub.exe", FakeStub());
    WriteBytes(dir / "a.exe", FakeProgram("a"));
    WriteBytes(dir / "b.exe", FakeProgram("b"));
    WriteBytes(dir / "helper.exe", FakeProgram("h"));
    std::filesystem::create_directory(dir / "sub");
    WriteText(dir / "setup.toml", r.manifest);
    const std::set<std::string> before = FolderEntries(dir.path());
    try {
      BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "out.exe");
      ADD_FAILURE() << "accepted";
    } catch (const KitError& e) {
      for (const std::string& part : r.expected) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << "message: " << e.what();
      }
    }
    EXPECT_EQ(FolderEntries(dir.path()), before);
  }
}

TEST(SetupkitManifest, TextLimitsCountWindows1252Bytes) {
  // "é" is two bytes in the manifest but one in the package.
  TempFolder dir;
  WriteBytes(dir / "a.exe", FakeProgram("a"));
  std::string title;
  for (int i = 0; i < 49; ++i) title += "é";
  const std::string items = "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\n";
  EXPECT_EQ(ParseManifest("[package]\ntitle = \"" + title + "\"\n" + items, dir.path(), "m").title,
            std::string(49, '\xE9'));
  EXPECT_THROW(ParseManifest("[package]\ntitle = \"" + title + "é\"\n" + items, dir.path(), "m"), KitError);
}

TEST(SetupkitManifest, SameSourceMayBeUsedTwiceUnderOneName) {
  TempFolder dir;
  WriteBytes(dir / "a.exe", FakeProgram("a"));
  const Manifest m = ParseManifest(
      "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\nparameters = \"/one\"\n"
      "[[item]]\nsource = \"./a.exe\"\nkind = \"run\"\nparameters = \"/two\"\n",
      dir.path(), "m");
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_EQ(m.items[1].name, "a.exe");
}

TEST(SetupkitManifest, StoredPackageThatWouldReachTwoGibIsRefusedBeforeReading) {
  TempFolder dir;
  WriteBytes(dir / "stub.exe", FakeStub());
  WriteBytes(dir / "a.exe", FakeProgram("a"));
  {
    // A sparse file: 2 GiB long without taking the space.
    std::ofstream big(dir / "big.bin");
  }
  ASSERT_EQ(::truncate((dir / "big.bin").c_str(), (std::int64_t{1} << 31) - 4096), 0);
  WriteText(dir / "setup.toml",
            "[package]\npack_mode = \"stored\"\n[[item]]\nsource = \"a.exe\"\nkind = \"run\"\n"
            "[[item]]\nsource = \"big.bin\"\nkind = \"none\"\n");
  const std::set<std::string> before = FolderEntries(dir.path());
  try {
    BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "out.exe");
    FAIL() << "accepted";
  } catch (const KitError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("item 2 (\"big.bin\")"), std::string::npos) << msg;
    EXPECT_NE(msg.find("2 GiB"), std::string::npos) << msg;
  }
  EXPECT_EQ(FolderEntries(dir.path()), before);
}

TEST(SetupkitStub, FoundBesideTheToolOrExplainedWhenMissing) {
  TempFolder dir;
  WriteBytes(dir / "setup-x86.exe", FakeStub());
  EXPECT_EQ(StubInFolder(dir.path(), "x86"), dir / "setup-x86.exe");
  try {
    StubInFolder(dir.path(), "x64");
    FAIL() << "accepted";
  } catch (const KitError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find((dir / "setup-x64.exe").string()), std::string::npos) << msg;
    EXPECT_NE(msg.find("--stub"), std::string::npos) << msg;
  }
}

}  // namespace
}  // namespace setupkit
