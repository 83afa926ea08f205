// setupkit's refusals and warnings, each with its exact message and the
// manifest line it names; all of a manifest's errors come in one run.
#include <gtest/gtest.h>

#include <sstream>

#include "jpeg_support.h"
#include "kit/core/kit_error.h"
#include "kit/identity/welcome_picture.h"
#include "kit/manifest/copy_target.h"
#include "kit/manifest/manifest.h"
#include "kit/pack/builder.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

using testing::FakeStub;
using testing::FolderEntries;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;
using setup::testing::MakeJpeg;

// A JPEG file's opening with a baseline frame header of the given size.
std::vector<std::uint8_t> JpegOfSize(int width, int height) {
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
                                    0xFF, 0xC0, 0x00, 0x11, 0x08};
  for (const int v : {height, width}) {
    jpeg.push_back(static_cast<std::uint8_t>(v >> 8));
    jpeg.push_back(static_cast<std::uint8_t>(v));
  }
  for (const int b : {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9}) jpeg.push_back(static_cast<std::uint8_t>(b));
  return jpeg;
}

// The lines of a message.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Folder {
  TempFolder dir;
  Folder() {
    WriteBytes(dir / "a.exe", testing::FakeProgram("a"));
    WriteText(dir / "b.txt", "b");
    WriteBytes(dir / "wide.jpg", MakeJpeg(800, 600));
    WriteBytes(dir / "narrow.jpg", MakeJpeg(300, 269));
    WriteBytes(dir / "near.jpg", MakeJpeg(420, 270));
    WriteBytes(dir / "exact.jpg", MakeJpeg(400, 269));
  }
  // The refusal's lines; none when the manifest was accepted.
  std::vector<std::string> Errors(const std::string& manifest) const {
    try {
      ParseManifest(manifest, dir.path(), "m.toml");
    } catch (const KitError& e) {
      return Lines(e.what());
    }
    return {};
  }
  std::vector<std::string> Warnings(const std::string& manifest) const {
    return testing::Texts(ParseManifest(manifest, dir.path(), "m.toml").warnings);
  }
};

std::string CopyItem(const std::string& parameters) {
  return "[package]\ntitle = \"T\"\n[[item]]\nsource = \"b.txt\"\nkind = \"copy\"\nparameters = " + parameters + "\n";
}

TEST(SetupkitDiagnostics, CopyTargetsThatWouldNotLandWhereTheySay) {
  struct Case {
    std::string parameters;  // TOML text of the value
    std::string expected;
  };
  const std::string at = "m.toml:6:14: item 1 (\"b.txt\"): ";
  const Case cases[] = {
      {"\"%ProgramFiles%\\\\Quorvix\"",
       at + "parameters \"%ProgramFiles%\\Quorvix\" holds %ProgramFiles%, which the setup does not expand (it would "
            "make a folder of that name); use [PROGRAMFILESFOLDER]"},
      {"\"%AppData%\\\\Quorvix\"",
       at + "parameters \"%AppData%\\Quorvix\" holds %AppData%, which the setup does not expand (it would make a "
            "folder of that name); use [APPDATAFOLDER]"},
      {"\"[PROGRAMFILES]\\\\Quorvix\"",
       at + "parameters \"[PROGRAMFILES]\\Quorvix\" holds [PROGRAMFILES], which is no folder placeholder (the "
            "setup would take it literally); use [PROGRAMFILESFOLDER]"},
      {"\"[SYSTEMFOLDR]\"",
       at + "parameters \"[SYSTEMFOLDR]\" holds [SYSTEMFOLDR], which is no folder placeholder (the setup would take "
            "it literally); use [SYSTEMFOLDER]"},
      {"\"C:\\\\Quorvix\\\\[APPDATAFOLDER]\"",
       at + "parameters \"C:\\Quorvix\\[APPDATAFOLDER]\" holds [APPDATAFOLDER] after its start; a placeholder "
            "stands for a whole folder path and must begin the target"},
      {"\"Quorvix\"", at + "parameters \"Quorvix\" is no absolute folder (the setup would write relative to its "
                           "current folder or drive); begin it with a placeholder such as [PROGRAMFILESFOLDER], a "
                           "drive (C:\\) or a share (\\\\server\\share)"},
      {"\"\\\\Quorvix\"", at + "parameters \"\\Quorvix\" is no absolute folder (the setup would write relative to "
                               "its current folder or drive); begin it with a placeholder such as "
                               "[PROGRAMFILESFOLDER], a drive (C:\\) or a share (\\\\server\\share)"},
      {"\"C:Quorvix\"", at + "parameters \"C:Quorvix\" is no absolute folder (the setup would write relative to its "
                             "current folder or drive); begin it with a placeholder such as [PROGRAMFILESFOLDER], a "
                             "drive (C:\\) or a share (\\\\server\\share)"},
      {"\"\"", at + "parameters is empty: a copy item needs its target folder, such as "
                    "\"[PROGRAMFILESFOLDER]\\Veltrane\\Quorvix\""},
  };
  Folder f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    EXPECT_EQ(f.Errors(CopyItem(c.parameters)), std::vector<std::string>{c.expected});
  }
  // No parameters at all: the item's own line is named.
  EXPECT_EQ(f.Errors("[package]\ntitle = \"T\"\n[[item]]\nsource = \"b.txt\"\nkind = \"copy-keep\"\n"),
            std::vector<std::string>{"m.toml:3:1: item 1 (\"b.txt\"): parameters is empty: a copy item needs its "
                                     "target folder, such as \"[PROGRAMFILESFOLDER]\\Veltrane\\Quorvix\""});

  // Sound targets, the placeholders in any letter case as the setup matches them.
  for (const char* sound : {"\"[PROGRAMFILESFOLDER]\\\\Veltrane\\\\Quorvix\"", "\"[commonappdatafolder]\"",
                            "\"[SystemFolder]\\\\drivers\"", "\"C:\\\\Quorvix\"", "\"\\\\\\\\server\\\\share\\\\q\"",
                            "\"[WINDOWSFOLDER]\\\\Fonts\"", "\"[APPDATAFOLDER]\""}) {
    EXPECT_EQ(f.Errors(CopyItem(sound)), std::vector<std::string>{}) << sound;
  }
  // Other kinds pass their parameters to a program as they stand.
  EXPECT_EQ(f.Errors("[package]\ntitle = \"T\"\n[[item]]\nsource = \"a.exe\"\nkind = \"run\"\nparameters = "
                     "\"/D=%ProgramFiles%\"\n"),
            std::vector<std::string>{});
}

TEST(SetupkitDiagnostics, NearestPlaceholder) {
  const std::pair<const char*, const char*> cases[] = {
      {"%ProgramFiles%", "[PROGRAMFILESFOLDER]"}, {"ProgramFiles(x86)", "[PROGRAMFILESFOLDER]"},
      {"%ALLUSERSPROFILE%", "[COMMONAPPDATAFOLDER]"}, {"ProgramData", "[COMMONAPPDATAFOLDER]"},
      {"%windir%", "[WINDOWSFOLDER]"},              {"[SYSTEMFOLDERS]", "[SYSTEMFOLDER]"},
      {"[APPDATA_FOLDER]", "[APPDATAFOLDER]"},      {"[COMMONAPPDATA]", "[COMMONAPPDATAFOLDER]"},
  };
  for (const auto& [name, nearest] : cases) EXPECT_EQ(NearestPlaceholder(name), nearest) << name;
}

TEST(SetupkitDiagnostics, EveryErrorOfAManifestAtOnceWithItsLine) {
  Folder f;
  const std::string manifest =
      "[package]\n"                   // 1
      "title = 5\n"                   // 2
      "pack_mode = \"zip\"\n"         // 3
      "colour = \"red\"\n"            // 4
      "[[item]]\n"                    // 5
      "source = \"missing.exe\"\n"    // 6
      "kind = \"run\"\n"              // 7
      "[[item]]\n"                    // 8
      "source = \"b.txt\"\n"          // 9
      "kind = \"copy\"\n"             // 10
      "parameters = \"%AppData%\"\n"  // 11
      "order = -3\n"                  // 12
      "[[item]]\n"                    // 13
      "source = \"a.exe\"\n"          // 14
      "kind = \"exe\"\n";             // 15
  const std::vector<std::string> expected = {
      "m.toml:2:9: package: title must be a text",
      "m.toml:3:13: package: pack_mode \"zip\" is not one of bzip2, stored, auto",
      "m.toml:4:10: package: unknown key \"colour\"",
      "m.toml:6:10: item 1 (\"missing.exe\"): source \"missing.exe\" not found (" +
          (f.dir / "missing.exe").string() + ")",
      "m.toml:11:14: item 2 (\"b.txt\"): parameters \"%AppData%\" holds %AppData%, which the setup does not expand "
      "(it would make a folder of that name); use [APPDATAFOLDER]",
      "m.toml:12:9: item 2 (\"b.txt\"): order must be a whole number from 0 to 2147483647",
      "m.toml:15:8: item 3 (\"a.exe\"): kind \"exe\" is not one of run, msi, copy, copy-keep, none",
  };
  EXPECT_EQ(f.Errors(manifest), expected);
}

// A file name taken from the source's name is refused at the source that gives it.
TEST(SetupkitDiagnostics, ASourceNameOutsideWindows1252IsRefusedAtItsItem) {
  Folder f;
  WriteText(f.dir / "\u0414\u043c\u0438\u0442\u0440\u0438\u0439.txt", "d");
  const std::vector<std::string> errors =
      f.Errors("[package]\ntitle = \"T\"\n[[item]]\nsource = \"\u0414\u043c\u0438\u0442\u0440\u0438\u0439.txt\"\nkind = \"none\"\n");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "m.toml:4:10: item 1 (\"\u0414\u043c\u0438\u0442\u0440\u0438\u0439.txt\"): name holds U+0414, "
                       "which Windows-1252 cannot hold");
}

TEST(SetupkitDiagnostics, WarningsNameTheEntryAndLine) {
  Folder f;
  struct Case {
    const char* what;
    std::string manifest;
    std::vector<std::string> expected;
  };
  const std::string item = "[[item]]\nsource = \"a.exe\"\nkind = \"run\"\n";
  const std::string zones = "Install x 68..187 and Cancel x 201..320, both y 237..260";
  const Case cases[] = {
      {"no title", item, {"package: no title; the welcome screen shows no product title"}},
      {"no title in [package]", "[package]\nversion = \"1.0.0\"\n" + item,
       {"m.toml:1:1: package: no title; the welcome screen shows no product title"}},
      {"caption on a non-optional item", "[package]\ntitle = \"T\"\n" + item + "caption = \"Helper\"\n",
       {"m.toml:6:11: item 1 (\"a.exe\"): has a caption but is not optional; the caption shows only beside an "
        "optional item's tick box"}},
      {"optional item without caption", "[package]\ntitle = \"T\"\n" + item + "optional = true\n",
       {"m.toml:3:1: item 1 (\"a.exe\"): is optional but has no caption; its tick box in the Install Options "
        "dialog has no text"}},
      {"picture too high for its buttons", "[package]\ntitle = \"T\"\npicture = \"wide.jpg\"\n" + item,
       {"m.toml:3:11: package: picture \"wide.jpg\" is 800 x 600 pixels: the welcome screen's buttons are the "
        "zones " + zones + ", and only the picture's bottom 35 rows take clicks (the rest drags the window), so in "
        "a picture higher than 272 no button can be clicked (only Enter and Escape work); draw it 400 x 269 with "
        "its buttons on those zones"}},
      {"picture too narrow for its buttons", "[package]\ntitle = \"T\"\npicture = \"narrow.jpg\"\n" + item,
       {"m.toml:3:11: package: picture \"narrow.jpg\" is 300 x 269 pixels: the welcome screen's buttons are the "
        "zones " + zones + ", which lie outside it, so no button can be clicked (only Enter and Escape work); draw "
        "the picture 400 x 269 with its buttons on those zones"}},
      {"picture off the designed size", "[package]\ntitle = \"T\"\npicture = \"near.jpg\"\n" + item,
       {"m.toml:3:11: package: picture \"near.jpg\" is 420 x 270 pixels, the welcome screen is designed for 400 x "
        "269; its buttons are the zones " + zones + ": draw them there"}},
      {"picture of the designed size", "[package]\ntitle = \"T\"\npicture = \"exact.jpg\"\n" + item, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.Warnings(c.manifest), c.expected);
  }
}

TEST(SetupkitDiagnostics, ReadsTheJpegFrameSize) {
  const auto size = ReadJpegSize(JpegOfSize(400, 269));
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 400);
  EXPECT_EQ(size->height, 269);
  EXPECT_FALSE(ReadJpegSize(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}).has_value());
  std::vector<std::uint8_t> cut = JpegOfSize(400, 269);
  cut.resize(27);  // inside the frame header
  EXPECT_FALSE(ReadJpegSize(cut).has_value());
}

// A stub whose PE headers name a 1024-byte certificate table at its end.
std::vector<std::uint8_t> SignedStub() {
  std::vector<std::uint8_t> stub = FakeStub();
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) stub[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0x3C, 0x80);
  put32(0x80, 0x00004550);  // "PE\0\0"
  stub[0x94] = 224;         // optional header size
  stub[0x95] = 0;
  stub[0x98] = 0x0B;        // PE32
  stub[0x99] = 0x01;
  put32(0x98 + 92, 16);     // directory count
  put32(0x98 + 96 + 32, 3072);
  put32(0x98 + 96 + 36, 1024);
  return stub;
}

TEST(SetupkitDiagnostics, BuildWarningsAndWarningsAsErrors) {
  TempFolder dir;
  WriteBytes(dir / "signed.exe", SignedStub());
  WriteBytes(dir / "stub.exe", FakeStub());
  std::vector<std::uint8_t> noise(5000);
  std::uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
  WriteBytes(dir / "noise.bin", noise);
  WriteText(dir / "text.txt", std::string(20000, 'q'));
  WriteText(dir / "setup.toml",
            "[package]\ntitle = \"T\"\npack_mode = \"bzip2\"\n"
            "[[item]]\nsource = \"noise.bin\"\nkind = \"none\"\n"
            "[[item]]\nsource = \"text.txt\"\nkind = \"none\"\n");

  BuildReport report;
  BuildFromManifest(dir / "setup.toml", dir / "signed.exe", dir / "out.exe", &report);
  ASSERT_EQ(report.warnings.size(), 2u);
  EXPECT_EQ(report.warnings[0].code, "signed-stub");
  EXPECT_EQ(report.warnings[1].code, "bzip2-larger");
  const std::vector<std::string> warnings = testing::Texts(report.warnings);
  EXPECT_EQ(warnings[0], "stub: " + (dir / "signed.exe").string() +
                             " already carries an Authenticode signature (1024 bytes), which appending the "
                             "package breaks: sign the setup file after building");
  EXPECT_TRUE(warnings[1].starts_with("package: bzip2 makes these files larger: \"noise.bin\" (5000 -> "))
      << warnings[1];
  EXPECT_NE(warnings[1].find(" bytes); pack_mode = \"auto\" would still choose bzip2 (bzip2 saves "), std::string::npos)
      << warnings[1];

  // With warnings as errors the build fails and writes nothing.
  const auto before = FolderEntries(dir.path());
  BuildOptions strict;
  strict.warningsAsErrors = true;
  try {
    BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "strict.exe", nullptr, strict);
    ADD_FAILURE() << "accepted";
  } catch (const KitError& e) {
    const std::vector<std::string> lines = Lines(e.what());
    ASSERT_EQ(lines.size(), 2u) << e.what();
    EXPECT_TRUE(lines[0].starts_with("package: bzip2 makes these files larger")) << lines[0];
    EXPECT_EQ(lines[1], "(warnings are errors: nothing written)");
    ASSERT_EQ(e.diagnostics().size(), 2u);
    EXPECT_EQ(e.diagnostics()[0].code, "bzip2-larger");
    EXPECT_EQ(e.diagnostics()[1].code, "warnings-as-errors");
  }
  EXPECT_EQ(FolderEntries(dir.path()), before);
}

TEST(SetupkitDiagnostics, OutputNamingAnInputIsRefused) {
  TempFolder dir;
  WriteBytes(dir / "stub.exe", FakeStub());
  WriteBytes(dir / "a.exe", testing::FakeProgram("a"));
  WriteText(dir / "setup.toml", "[package]\ntitle = \"T\"\n[[item]]\nsource = \"a.exe\"\nkind = \"run\"\n");
  const auto manifest = testing::ReadBytes(dir / "setup.toml");
  const std::pair<const char*, std::string> cases[] = {
      {"setup.toml", "the manifest"}, {"stub.exe", "the stub"}, {"a.exe", "item 1 (\"a.exe\")'s source"}};
  for (const auto& [name, what] : cases) {
    const auto before = testing::ReadBytes(dir / name);
    try {
      BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / name);
      ADD_FAILURE() << name << " accepted";
    } catch (const KitError& e) {
      EXPECT_EQ(std::string(e.what()),
                "-o " + (dir / name).string() + " names " + what + "; the setup file must be written elsewhere");
    }
    EXPECT_EQ(testing::ReadBytes(dir / name), before) << name;
  }
  // The same file under another spelling of its path.
  EXPECT_THROW(BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir.path() / "." / "setup.toml"), KitError);
  EXPECT_EQ(testing::ReadBytes(dir / "setup.toml"), manifest);
}

}  // namespace
}  // namespace setupkit
