// File sets and defines in manifests: globs and folders expand into one item
// per file in a fixed order, {dir} follows each file's folder, and ${NAME}
// takes its value from --define, [defines] or the environment.
#include <gtest/gtest.h>

#include "kit/check/verify.h"
#include "kit/commands/build_summary.h"
#include "kit/commands/inspect.h"
#include "kit/core/kit_error.h"
#include "kit/core/windows1252.h"
#include "kit/manifest/file_sets.h"
#include "kit/manifest/manifest.h"
#include "kit/pack/builder.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

namespace fs = std::filesystem;
using testing::FakeProgram;
using testing::FakeStub;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

// A small tree: files at the base, one and two levels down, names whose
// byte order differs from their letter order.
void WriteTree(const TempFolder& dir) {
  for (const char* name : {"dist/b.txt", "dist/C.txt", "dist/a.dll", "dist/lang/de.txt", "dist/lang/deep/fr.txt",
                           "dist/lang/é.txt", "dist/Z/z.txt"}) {
    fs::create_directories((dir / name).parent_path());
    WriteText(dir / name, name);
  }
}

std::vector<std::string> Shown(const Manifest& m) {
  std::vector<std::string> shown;
  for (const ManifestItem& item : m.items) shown.push_back(item.sourceShown);
  return shown;
}

TEST(SetupkitFileSets, GlobsAndFoldersExpandInByteOrder) {
  TempFolder dir;
  WriteTree(dir);
  struct Case {
    const char* source;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"dist/*.txt", {"dist/C.txt", "dist/b.txt"}},
      {"dist/?.dll", {"dist/a.dll"}},
      {"dist/**/*.txt",
       {"dist/C.txt", "dist/Z/z.txt", "dist/b.txt", "dist/lang/de.txt", "dist/lang/deep/fr.txt", "dist/lang/é.txt"}},
      {"dist/lang", {"dist/lang/de.txt", "dist/lang/deep/fr.txt", "dist/lang/é.txt"}},
      {"dist/lang/", {"dist/lang/de.txt", "dist/lang/deep/fr.txt", "dist/lang/é.txt"}},
      {"dist/l*/*/*.txt", {"dist/lang/deep/fr.txt"}},
      {"dist/lang/?.txt", {"dist/lang/é.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Manifest m = ParseManifest(std::string("[[item]]\nsource = \"") + c.source +
                                         "\"\nkind = \"none\"\norder = 4\n[[item]]\nsource = \"dist/a.dll\"\nkind = \"none\"\n",
                                     dir.path(), "m");
    std::vector<std::string> expected = c.files;
    expected.push_back("dist/a.dll");
    EXPECT_EQ(Shown(m), expected);
    for (std::size_t i = 0; i + 1 < m.items.size(); ++i) {
      EXPECT_EQ(m.items[i].manifestItem, 1u);
      EXPECT_EQ(m.items[i].order, 4u) << "every file takes the item's keys";
      EXPECT_EQ(m.items[i].name, EncodeWindows1252(fs::path(c.files[i]).filename().string()).bytes);
    }
    EXPECT_EQ(m.items.back().manifestItem, 2u);
    EXPECT_EQ(m.items.back().order, 1u) << "the default order is the manifest item's position";
  }
}

TEST(SetupkitFileSets, DirTokenFollowsEachFilesFolder) {
  TempFolder dir;
  WriteTree(dir);
  const Manifest m = ParseManifest(
      "[[item]]\nsource = \"dist/lang/**\"\nkind = \"copy-keep\"\n"
      "parameters = \"[PROGRAMFILESFOLDER]\\\\Veltrane\\\\Quorvix\\\\{dir}\\\\lang\"\n",
      dir.path(), "m");
  ASSERT_EQ(m.items.size(), 3u);
  EXPECT_EQ(m.items[0].parameters, "[PROGRAMFILESFOLDER]\\Veltrane\\Quorvix\\lang");
  EXPECT_EQ(m.items[1].parameters, "[PROGRAMFILESFOLDER]\\Veltrane\\Quorvix\\deep\\lang");
  EXPECT_EQ(m.items[2].parameters, "[PROGRAMFILESFOLDER]\\Veltrane\\Quorvix\\lang");
}

TEST(SetupkitFileSets, DefinesComeFromTheCommandLineTheManifestAndTheEnvironment) {
  TempFolder dir;
  WriteBytes(dir / "app-2.3.exe", FakeProgram());
  const std::string text =
      "[defines]\nVERSION = \"1.0.0\"\nEDITION = \"Home ${env:QV_SUFFIX}\"\nSHORT = \"2.3\"\n"
      "[package]\nversion = \"${VERSION}\"\ntitle = \"Quorvix ${EDITION} $${literal}\"\n"
      "[[item]]\nsource = \"app-${SHORT}.exe\"\nkind = \"run\"\nparameters = \"/build=${env:QV_BUILD}\"\n";
  ManifestInputs inputs;
  inputs.defines = {{"VERSION", "4.5.6"}, {"UNUSED", "x"}};
  inputs.environment = [](const std::string& name) -> std::optional<std::string> {
    if (name == "QV_BUILD") return "977";
    if (name == "QV_SUFFIX") return "Plus";
    return std::nullopt;
  };
  const Manifest m = ParseManifest(text, dir.path(), "m", inputs);
  EXPECT_EQ(m.versionMajor, 4);
  EXPECT_EQ(m.versionBuild, 6);
  EXPECT_EQ(m.title, "Quorvix Home Plus ${literal}");
  ASSERT_EQ(m.items.size(), 1u);
  EXPECT_EQ(m.items[0].parameters, "/build=977");
  const std::map<std::string, std::string> used = {
      {"EDITION", "Home Plus"}, {"SHORT", "2.3"}, {"VERSION", "4.5.6"}, {"env:QV_BUILD", "977"}, {"env:QV_SUFFIX", "Plus"}};
  EXPECT_EQ(m.defines, used);

  // The build's summary lists them.
  WriteBytes(dir / "stub.exe", FakeStub());
  BuildReport report;
  BuildSetupFile(m, dir / "stub.exe", dir / "out.exe", {}, &report);
  const std::string json = FormatBuildSummaryJson(report, "out.exe");
  EXPECT_NE(json.find(R"("defines": ["EDITION=Home Plus", "SHORT=2.3", "VERSION=4.5.6", "env:QV_BUILD", "env:QV_SUFFIX"])"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("stub_arch": "x86")"), std::string::npos) << json;
  EXPECT_EQ(InspectSetupFile(testing::ReadBytes(dir / "out.exe")).architecture, "x86");
  EXPECT_NE(json.find(R"("item": 1, "source": "app-2.3.exe")"), std::string::npos) << json;
  const std::string text2 = FormatBuildSummaryText(report, "out.exe");
  EXPECT_NE(text2.find("Defines:    EDITION=Home Plus, SHORT=2.3, VERSION=4.5.6, env:QV_BUILD, env:QV_SUFFIX\n"),
            std::string::npos)
      << text2;
}

TEST(SetupkitFileSets, StubIsCheckedBeforeAnythingIsPacked) {
  TempFolder dir;
  WriteBytes(dir / "a.exe", FakeProgram());
  const Manifest m = ParseManifest("[[item]]\nsource = \"a.exe\"\nkind = \"run\"\n", dir.path(), "m");
  std::vector<std::uint8_t> arm = FakeStub();
  testing::MarkAsProgram(arm, 0xAA64);
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {std::vector<std::uint8_t>(13, 'M'), "not a Windows program (no PE image)"},
      {arm, "a Windows program for machine 0xAA64; the setup is built for x86 and x64 only"},
      {FakeProgram(), "134 bytes long; a setup program is at least 512 bytes long"},
  };
  for (const auto& [stub, message] : cases) {
    SCOPED_TRACE(message);
    WriteBytes(dir / "stub.exe", stub);
    // Packing tells its progress; the refusal must come before it begins.
    struct Recorder : BuildProgress {
      bool begun = false;
      void Begin(std::size_t, std::uint64_t) override { begun = true; }
      void Advance(std::uint64_t, std::uint64_t) override {}
      void FilePacked(const BuiltFileFacts&) override {}
    } recorder;
    BuildOptions options;
    options.progress = &recorder;
    try {
      BuildSetupFile(m, dir / "stub.exe", dir / "out.exe", options);
      ADD_FAILURE() << "accepted";
    } catch (const KitError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(recorder.begun);
  }

  // A package behind anything but a program (here: its "MZ" gone) is no sound setup file.
  std::vector<std::uint8_t> image = BuildSetupImage(m, FakeStub());
  EXPECT_EQ(testing::Texts(VerifySetupFile(image)), std::vector<std::string>{});
  EXPECT_EQ(InspectSetupFile(image).architecture, "x86");
  image[0] = 'X';
  EXPECT_EQ(testing::Texts(VerifySetupFile(image)),
            std::vector<std::string>{"the program image in front of the package is no Windows program (no PE image): "
                                     "Windows cannot start this file"});
  EXPECT_EQ(InspectSetupFile(image).architecture, "");
}

}  // namespace
}  // namespace setupkit
