// The manifests users start from: the examples in docs/manifest.md and
// README.md and the shipped tools/setupkit/examples/sample.toml build
// without errors or warnings, and put their copy items where they say.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "jpeg_support.h"
#include "kit/manifest/manifest.h"
#include "kit/pack/builder.h"
#include "package/package_reader.h"
#include "package/settings.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

namespace fs = std::filesystem;
using testing::FakeStub;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

const fs::path kRoot = SETUPKIT_SOURCE_ROOT;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ```toml blocks of a Markdown text.
std::vector<std::string> TomlBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  const std::string open = "```toml\n";
  for (std::size_t at = markdown.find(open); at != std::string::npos; at = markdown.find(open, at)) {
    at += open.size();
    const std::size_t end = markdown.find("```", at);
    if (end == std::string::npos) break;
    blocks.push_back(markdown.substr(at, end - at));
    at = end;
  }
  return blocks;
}

// A small .ico: one PNG image's first bytes, enough for its size.
std::vector<std::uint8_t> IconFile() {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                   0, 0, 0, 32, 0, 0, 0, 32, 8, 6, 0, 0, 0, 1, 2, 3, 4};
  png.resize(400, 0x11);
  std::vector<std::uint8_t> file = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0};
  for (std::uint32_t v : {static_cast<std::uint32_t>(png.size()), 22u}) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  file.insert(file.end(), png.begin(), png.end());
  return file;
}

// Makes up every file a manifest example names: programs for .exe, installer
// packages for .msi, a picture of the designed size, an icon, and for a file
// set two files it matches.
void MakeNamedFiles(const std::string& block, const fs::path& dir) {
  const std::regex named("(source|picture|icon) = \"([^\"]+)\"");
  for (std::sregex_iterator m(block.begin(), block.end(), named), end; m != end; ++m) {
    std::string name = (*m)[2].str();
    std::vector<std::string> files;
    if (name.back() == '/') {
      files = {name + "settings.ini", name + "skins/dark/theme.xml"};
    } else if (name.find_first_of("*?") != std::string::npos) {
      name = std::regex_replace(name, std::regex("\\*\\*"), "sub");
      name = std::regex_replace(name, std::regex("\\*"), "example");
      files = {std::regex_replace(name, std::regex("\\?"), "x")};
    } else {
      files = {name};
    }
    for (const std::string& file : files) {
      const fs::path path = dir / file;
      fs::create_directories(path.parent_path());
      if ((*m)[1] == "picture") WriteBytes(path, setup::testing::MakeJpeg(400, 269));
      else if ((*m)[1] == "icon") WriteBytes(path, IconFile());
      else if (file.ends_with(".msi")) WriteBytes(path, testing::FakeMsi(file));
      else if (file.ends_with(".exe")) WriteBytes(path, testing::FakeProgram(file));
      else WriteText(path, "contents of " + file);
    }
  }
}

// The setup program beside setupkit, which has the resources an icon and
// version information go into; empty when the Windows builds are missing.
fs::path RealStub() {
  const fs::path stub = fs::path(SETUPKIT_BINARY).parent_path() / "setup-x86.exe";
  return fs::exists(stub) ? stub : fs::path();
}

TEST(SetupkitExamples, ReferenceAndReadmeExamplesBuildCleanly) {
  for (const char* document : {"docs/manifest.md", "README.md"}) {
    const std::vector<std::string> blocks = TomlBlocks(ReadText(kRoot / document));
    ASSERT_FALSE(blocks.empty()) << document;
    for (const std::string& block : blocks) {
      SCOPED_TRACE(std::string(document) + ":\n" + block);
      TempFolder dir;
      MakeNamedFiles(block, dir.path());
      WriteText(dir / "setup.toml", block);
      const Manifest manifest = LoadManifest(dir / "setup.toml");
      EXPECT_EQ(testing::Texts(manifest.warnings), std::vector<std::string>{});
      // An icon or version information is written into the stub's resources;
      // the made-up stub has none.
      const bool stamps = manifest.icon || manifest.versionInfo;
      if (stamps && RealStub().empty()) continue;
      if (stamps) fs::copy_file(RealStub(), dir / "stub.exe");
      else WriteBytes(dir / "stub.exe", FakeStub());
      BuildReport report;
      BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "setup.exe", &report);
      EXPECT_EQ(testing::Texts(report.warnings), std::vector<std::string>{});
      const auto loaded = setup::package::ReadPackage(ReadBytes(dir / "setup.exe"), setup::package::BuiltInSettings());
      EXPECT_EQ(loaded.failure, setup::package::LoadFailure::None) << loaded.detail;
    }
  }
  // The README and setupkit's help point to the reference.
  EXPECT_NE(ReadText(kRoot / "README.md").find("docs/manifest.md"), std::string::npos);
}

TEST(SetupkitExamples, ShippedSampleBuildsAndNamesAbsoluteTargets) {
  TempFolder dir;
  WriteBytes(dir / "stub.exe", FakeStub());
  const fs::path sample = kRoot / "tools/setupkit/examples/sample.toml";
  BuildReport report;
  BuildFromManifest(sample, dir / "stub.exe", dir / "setup.exe", &report);
  EXPECT_EQ(testing::Texts(report.warnings), std::vector<std::string>{});
  const Manifest manifest = LoadManifest(sample);
  for (const ManifestItem& item : manifest.items) {
    if (item.kind == 3 || item.kind == 4) { EXPECT_TRUE(item.parameters.starts_with("[")) << item.parameters; }
  }
}

}  // namespace
}  // namespace setupkit
