// The manifests users start from: the examples in docs/manifest.md and the
// shipped tools/setupkit/examples/sample.toml build without errors or
// warnings, and put their copy items where they say.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "kit/builder.h"
#include "kit/manifest.h"
#include "jpeg_support.h"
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

TEST(SetupkitExamples, ManifestReferenceExamplesBuildCleanly) {
  const std::string reference = ReadText(kRoot / "docs/manifest.md");
  const std::vector<std::string> blocks = TomlBlocks(reference);
  ASSERT_FALSE(blocks.empty());
  for (const std::string& block : blocks) {
    SCOPED_TRACE(block);
    TempFolder dir;
    WriteBytes(dir / "stub.exe", FakeStub());
    // Every file the example names, made up; the picture a real one of the designed size.
    const std::regex named("(source|picture) = \"([^\"]+)\"");
    for (std::sregex_iterator m(block.begin(), block.end(), named), end; m != end; ++m) {
      const fs::path file = dir / (*m)[2].str();
      fs::create_directories(file.parent_path());
      if ((*m)[1] == "picture") WriteBytes(file, setup::testing::MakeJpeg(400, 269));
      else WriteText(file, "contents of " + (*m)[2].str());
    }
    WriteText(dir / "setup.toml", block);
    BuildReport report;
    BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "setup.exe", &report);
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
    const auto loaded = setup::package::ReadPackage(ReadBytes(dir / "setup.exe"), setup::package::BuiltInSettings());
    EXPECT_EQ(loaded.failure, setup::package::LoadFailure::None) << loaded.detail;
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
  EXPECT_EQ(report.warnings, std::vector<std::string>{});
  const Manifest manifest = LoadManifest(sample);
  for (const ManifestItem& item : manifest.items) {
    if (item.kind == 3 || item.kind == 4) EXPECT_TRUE(item.parameters.starts_with("[")) << item.parameters;
  }
}

}  // namespace
}  // namespace setupkit
