// What a hostile tree or environment must not get through the builder: an
// environment value into the output, a path into the dependency file that
// make or Ninja read as something else, a file from outside a file set
// through a link, a folder name that leads a copy target elsewhere, and a
// folder of the output that another process made removed as the build's own.
#include <gtest/gtest.h>

#include <sstream>

#include "kit/commands/depfile.h"
#include "kit/core/diagnostics.h"
#include "kit/core/kit_error.h"
#include "kit/core/secret_mask.h"
#include "kit/io/workspace.h"
#include "kit/manifest/manifest.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteText;

// The refusal's text; empty when the manifest was accepted.
std::string Refusal(const std::string& manifest, const fs::path& folder) {
  try {
    ParseManifest(manifest, folder, "m.toml");
  } catch (const KitError& e) {
    return e.what();
  }
  return {};
}

TEST(SetupkitSecrets, EnvironmentValuesAreShownByTheirNames) {
  SecretMask mask;
  mask.Add("PFX_PASSWORD", "hunter2-S3CRET");
  mask.Add("QUOTED", "a\"b\\c");
  mask.Add("SHORT", "on");  // too short to hide anything
  EXPECT_EQ(mask.Apply("sign --password hunter2-S3CRET, again hunter2-S3CRET"),
            "sign --password ${env:PFX_PASSWORD}, again ${env:PFX_PASSWORD}");
  EXPECT_EQ(mask.Apply(R"({"m": "x a\"b\\c y"})"), R"({"m": "x ${env:QUOTED} y"})");
  EXPECT_EQ(mask.Apply("on and on"), "on and on");
}

TEST(SetupkitDepfile, EveryPathIsWrittenForMakeNinjaAndCMakeOrRefused) {
  // Blanks are escaped; the rest of a plain path stands as it is.
  EXPECT_EQ(DepfileText("/b/o.exe", {"/s/d (1)/a b~+@,!{}%.txt"}), "/b/o.exe: \\\n  /s/d\\ (1)/a\\ b~+@,!{}%.txt\n");
  // Refused, naming the path, before make could run it or Ninja or CMake misread it.
  for (const char* path : {"/s/z;touch${IFS}PWNED", "/s/x=y", "/s/a*b", "/s/q?", "/s/[ab]", "/s/a|b", "/s/a`id`",
                           "/s/a\\b", "/s/a\tb", "/s/line\nbreak", "/s/d:/f.txt", "/s/d:", "/s/a#1", "/s/$cost",
                           "/s/lib(member)", "/s/a'b", "/s/a&b"}) {
    try {
      DepfileText("/b/o.exe", {"/s/fine.txt", path});
      ADD_FAILURE() << "accepted " << path;
    } catch (const KitError& e) {
      EXPECT_EQ(e.code(), "depfile-path") << path;
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(SetupkitFileSets, LinksLeadingOutsideTheSetAreRefusedInsideFollowed) {
  TempFolder dir;
  fs::create_directories(dir / "payload/sub");
  fs::create_directories(dir / "secret");
  WriteText(dir / "secret/id_rsa", "KEY");
  WriteText(dir / "payload/real.txt", "real");
  fs::create_symlink("../real.txt", dir / "payload/sub/inside.txt");
  const std::string manifest = "[[item]]\nsource = \"payload/\"\nkind = \"none\"\n";
  const Manifest m = ParseManifest(manifest, dir.path(), "m.toml");
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_EQ(m.items[0].sourceShown, "payload/real.txt");
  EXPECT_EQ(m.items[1].sourceShown, "payload/sub/inside.txt");

  fs::create_symlink("../secret/id_rsa", dir / "payload/leak.txt");
  const std::string refusal = Refusal(manifest, dir.path());
  EXPECT_NE(refusal.find("m.toml:2:10: item 1 (\"payload/\"): source \"payload/\": the link "), std::string::npos)
      << refusal;
  EXPECT_NE(refusal.find("payload/leak.txt points outside the file set's folder"), std::string::npos) << refusal;
  EXPECT_EQ(testing::ManifestRefusals(manifest, dir.path()).front().code, "manifest-file-set");
  // A link to a folder outside is not entered.
  fs::remove(dir / "payload/leak.txt");
  fs::create_directory_symlink("../secret", dir / "payload/linked");
  EXPECT_EQ(ParseManifest(manifest, dir.path(), "m.toml").items.size(), 2u);
}

TEST(SetupkitFileSets, DirPartsAreCheckedAsFileNames) {
  TempFolder dir;
  const std::string evil = "x\\..\\..\\..\\..\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
  int n = 0;
  for (const std::string& folder : {evil, std::string("CON"), std::string("dots."), std::string("good")}) {
    fs::create_directories(dir / "payload" / folder);
    ++n;
    WriteText(dir / "payload" / folder / ("run" + std::to_string(n) + ".txt"), "x");
    WriteText(dir / "payload" / folder / ("two" + std::to_string(n) + ".txt"), "x");
  }
  const std::string manifest =
      "[[item]]\nsource = \"payload/\"\nkind = \"copy\"\nparameters = \"[APPDATAFOLDER]\\\\Q\\\\{dir}\"\n";
  const std::string refusal = Refusal(manifest, dir.path());
  std::istringstream lines(refusal);
  std::vector<std::string> errors;
  for (std::string line; std::getline(lines, line);) errors.push_back(line);
  ASSERT_EQ(errors.size(), 3u) << refusal;  // once per folder, the good one passes
  EXPECT_NE(errors[0].find("{dir} would hold the folder \"CON\" of \"payload/CON/run2.txt\", which is no plain "
                           "folder name"),
            std::string::npos)
      << errors[0];
  EXPECT_NE(errors[1].find("\"dots.\""), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("{dir} would hold the folder \"" + evil + "\""), std::string::npos) << errors[2];
  // Without {dir} the folders do not matter.
  EXPECT_EQ(Refusal("[[item]]\nsource = \"payload/\"\nkind = \"none\"\n", dir.path()), "");
}

TEST(SetupkitOutputFolder, OnlyFoldersThisBuildMadeAreItsOwn) {
  TempFolder dir;
  fs::create_directory(dir / "theirs");  // made by another process after it was found missing
  const std::vector<fs::path> made = CreateFolders({dir / "theirs", dir / "theirs/mine"});
  EXPECT_EQ(made, std::vector<fs::path>{dir / "theirs/mine"});
  {
    fs::create_directory(dir / "kept");
    OutputFolder folder(dir / "out/deeper/setup.exe");
    EXPECT_TRUE(fs::is_directory(dir / "out/deeper"));
  }
  EXPECT_FALSE(fs::exists(dir / "out"));  // made and not kept: gone
  EXPECT_TRUE(fs::exists(dir / "kept"));
}

}  // namespace
}  // namespace setupkit
