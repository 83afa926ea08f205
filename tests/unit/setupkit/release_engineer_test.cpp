// What a release engineer packaging a real tree met: an optional file set
// (one tick box per file), errors that hid others, messages that misled, and
// files accepted for a kind they cannot serve.
#include <gtest/gtest.h>

#include <sstream>

#include "kit/core/diagnostics.h"
#include "kit/core/kit_error.h"
#include "kit/manifest/manifest.h"
#include "kit/pack/builder.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

namespace fs = std::filesystem;
using testing::FakeStub;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

// The refusal's lines; none when the manifest was accepted.
std::vector<std::string> Errors(const std::string& manifest, const fs::path& folder) {
  try {
    ParseManifest(manifest, folder, "m.toml");
  } catch (const KitError& e) {
    std::vector<std::string> lines;
    std::istringstream in(e.what());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  return {};
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// A PE image with a real optional header: `machine`, the file header's
// characteristics and the subsystem.
std::vector<std::uint8_t> PeImage(std::uint16_t machine, std::uint16_t characteristics, std::uint16_t subsystem) {
  std::vector<std::uint8_t> bytes(0x200);
  testing::MarkAsProgram(bytes, machine);
  const auto put16 = [&](std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put16(0x80 + 20, machine == 0x8664 ? 0xF0 : 0xE0);  // SizeOfOptionalHeader
  put16(0x80 + 22, characteristics);
  put16(0x80 + 24, machine == 0x8664 ? 0x20B : 0x10B);  // PE32+ or PE32
  put16(0x80 + 24 + 68, subsystem);
  return bytes;
}

TEST(SetupkitReleaseEngineer, AnOptionalSetOfSeveralFilesIsRefusedOfOneFileAccepted) {
  TempFolder dir;
  for (const char* name : {"docs/a.html", "docs/b.html", "docs/c.html", "one/only.html"}) {
    fs::create_directories((dir / name).parent_path());
    WriteText(dir / name, name);
  }
  const auto manifest = [](const std::string& source) {
    return "[[item]]\nsource = \"" + source + "\"\nkind = \"none\"\noptional = true\ncaption = \"Install the HTML "
           "documentation\"\n";
  };
  const std::vector<std::string> errors = Errors(manifest("docs/"), dir.path());
  ASSERT_EQ(errors.size(), 1u) << Joined(errors);
  EXPECT_EQ(errors[0], "m.toml:4:12: item 1 (\"docs/\"): optional = true on a file set of 3 files would show 3 tick "
                       "boxes in Install Options, one per file; an optional part of several files belongs in one "
                       "file: an MSI package (a feature of it) or one archive that a run item unpacks");
  EXPECT_EQ(testing::ManifestRefusals(manifest("docs/"), dir.path()).front().code, "manifest-file-set");
  EXPECT_EQ(ParseManifest(manifest("one/"), dir.path(), "m.toml").items.size(), 1u);
  EXPECT_EQ(ParseManifest(manifest("docs/a.html"), dir.path(), "m.toml").items.size(), 1u);
}

TEST(SetupkitReleaseEngineer, NoErrorHidesAnother) {
  TempFolder dir;
  // 113 files, 12 names of which stand in two folders.
  fs::create_directories(dir / "tree/de");
  fs::create_directories(dir / "tree/en");
  for (int i = 0; i < 12; ++i) {
    for (const char* folder : {"tree/de/", "tree/en/"}) WriteText(dir / (folder + ("f" + std::to_string(i)) + ".txt"), "x");
  }
  for (int i = 0; i < 89; ++i) WriteText(dir / ("tree/g" + std::to_string(i) + ".txt"), "x");
  const std::vector<std::string> tooMany = Errors("[[item]]\nsource = \"tree/\"\nkind = \"none\"\n", dir.path());
  ASSERT_EQ(tooMany.size(), 13u) << Joined(tooMany);
  EXPECT_NE(tooMany[0].find("the items make 113 files; a package holds at most 100"), std::string::npos) << tooMany[0];
  for (std::size_t i = 1; i < tooMany.size(); ++i) {
    EXPECT_NE(tooMany[i].find(": name is already used by "), std::string::npos) << tooMany[i];
  }

  // An undefined ${VERSION} in a mistyped key: both said.
  WriteText(dir / "b.txt", "b");
  EXPECT_EQ(Errors("[package]\ntitel = \"Quorvix ${VERSION}\"\n[[item]]\nsource = \"b.txt\"\nkind = \"none\"\n",
                   dir.path()),
            (std::vector<std::string>{
                "m.toml:2:9: package: titel ${VERSION} is not defined: give --define VERSION=VALUE or add it to [defines]",
                "m.toml:2:9: package: unknown key \"titel\" (did you mean \"title\"?)"}));

  // A missing source and the same item's copy target: both said.
  const std::vector<std::string> both = Errors(
      "[[item]]\nsource = \"gone.txt\"\nkind = \"copy\"\nparameters = \"%ProgramFiles%\\\\Quorvix\"\n", dir.path());
  ASSERT_EQ(both.size(), 2u) << Joined(both);
  EXPECT_NE(both[0].find("source \"gone.txt\" not found"), std::string::npos) << both[0];
  EXPECT_NE(both[1].find("holds %ProgramFiles%, which the setup does not expand"), std::string::npos) << both[1];
}

TEST(SetupkitReleaseEngineer, MessagesSayWhatIsWrong) {
  TempFolder dir;
  fs::create_directories(dir / "dist");
  WriteText(dir / "dist/a.dll", "a");
  WriteText(dir / "dist/b.dll", "b");
  const auto error = [&](const std::string& source) {
    const std::vector<std::string> errors = Errors("[[item]]\nsource = \"" + source + "\"\nkind = \"none\"\n", dir.path());
    return errors.empty() ? std::string() : errors.front();
  };
  // A folder that does not exist is not found, not "a folder with no files".
  EXPECT_NE(error("dist/nothere/").find("source \"dist/nothere/\" not found ("), std::string::npos);
  EXPECT_EQ(
      testing::ManifestRefusals("[[item]]\nsource = \"dist/nothere/\"\nkind = \"none\"\n", dir.path()).front().code,
      "manifest-missing-file");
  // Globs keep letter case, and say when another case would match.
  EXPECT_NE(error("dist/*.DLL").find("matches no file in "), std::string::npos);
  EXPECT_TRUE(error("dist/*.DLL").ends_with(" (did you mean \"dist/*.dll\"? it matches 2 files; globs tell letter case "
                                            "apart)"))
      << error("dist/*.DLL");
  EXPECT_EQ(error("dist/*.exe").find("did you mean"), std::string::npos);
}

TEST(SetupkitReleaseEngineer, ARunItemMustBeAProgramAndFitTheStub) {
  TempFolder dir;
  WriteBytes(dir / "codec.dll", PeImage(0x014C, 0x2102, 2));   // IMAGE_FILE_DLL
  WriteBytes(dir / "filter.sys", PeImage(0x8664, 0x0022, 1));  // the native subsystem: a driver
  WriteBytes(dir / "tool.exe", PeImage(0x8664, 0x0022, 2));    // an x64 program
  WriteBytes(dir / "tool32.exe", PeImage(0x014C, 0x0102, 2));  // an x86 program
  const auto run = [](const std::string& source) {
    return "[package]\ntitle = \"T\"\n[[item]]\nsource = \"" + source + "\"\nkind = \"run\"\n";
  };
  for (const char* source : {"codec.dll", "filter.sys"}) {
    const std::vector<std::string> errors = Errors(run(source), dir.path());
    ASSERT_EQ(errors.size(), 1u) << source;
    EXPECT_NE(errors[0].find(", which Windows cannot start as a program: "), std::string::npos) << errors[0];
    EXPECT_EQ(testing::ManifestRefusals(run(source), dir.path()).front().code, "manifest-wrong-kind");
  }
  EXPECT_EQ(Errors(run("codec.dll").replace(run("codec.dll").find("run"), 3, "copy") + "parameters = \"C:\\\\Q\"\n",
                   dir.path()),
            std::vector<std::string>{});  // a DLL is fine to copy

  WriteBytes(dir / "stub.exe", FakeStub());
  for (const auto& [source, warned] : {std::pair{"tool.exe", true}, std::pair{"tool32.exe", false}}) {
    BuildReport report;
    BuildSetupFile(ParseManifest(run(source), dir.path(), "m.toml"), dir / "stub.exe", dir / "out.exe", {}, &report);
    const bool found = std::any_of(report.warnings.begin(), report.warnings.end(),
                                   [](const Diagnostic& w) { return w.code == "x64-program-x86-stub"; });
    EXPECT_EQ(found, warned) << source;
  }
}

}  // namespace
}  // namespace setupkit
