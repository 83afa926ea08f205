// setupkit build: manifests round-trip into setup files that the package
// reader, inspect, verify and extract read back intact.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "kit/check/strict_bzip2.h"
#include "kit/check/verify.h"
#include "kit/commands/extract.h"
#include "kit/commands/inspect.h"
#include "kit/core/kit_error.h"
#include "kit/manifest/manifest.h"
#include "kit/pack/builder.h"
#include "kit/pack/parallel_pack.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/settings.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

namespace pkg = setup::package;
using testing::FakeJpeg;
using testing::FakeStub;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

std::vector<std::uint8_t> AllByteValues() {
  std::vector<std::uint8_t> bytes;
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b ^ round));
  }
  return bytes;
}

// A folder holding a stub, three sources, a picture and a manifest using them.
struct BuildFixture {
  TempFolder dir;
  std::vector<std::uint8_t> binary = AllByteValues();
  std::string text = "plain text file\r\n";

  explicit BuildFixture(std::string_view packMode, bool withPicture) {
    WriteBytes(dir / "stub.exe", FakeStub());
    std::filesystem::create_directory(dir / "payload");
    testing::MarkAsProgram(binary);
    WriteBytes(dir / "payload/tool.exe", binary);
    WriteText(dir / "payload/readme.txt", text);
    WriteText(dir / "payload/empty.dat", "");
    WriteBytes(dir / "welcome.jpg", FakeJpeg());
    std::string manifest = R"([package]
pack_mode = ")" + std::string(packMode) + R"("
admin_check = true
version = "7.65535.0"
title = "Quorvix – Café Setup"
options_caption = "Options €"
options_heading = "Pick extras"
done_text = "All done."
fail_text = "It failed."
update_done_text = "Updated."
update_fail_text = "Update failed."
)";
    if (withPicture) manifest += "picture = \"welcome.jpg\"\n";
    manifest += R"(
[[item]]
source = "payload/tool.exe"
kind = "run"
parameters = "/S /D=\"%ProgramFiles%\""
abort_on_failure = true
order = 2147483647

[[item]]
source = "payload/readme.txt"
name = "Lies mich.txt"
kind = "copy-keep"
parameters = "[APPDATAFOLDER]\\Quorvix"
optional = true
default_checked = true
caption = "Keep the readme – naïve"

[[item]]
source = "payload/empty.dat"
kind = "none"
optional = true
caption = "Nothing"
)";
    WriteText(dir / "setup.toml", manifest);
  }

  std::vector<std::uint8_t> Build(std::string_view outName = "out.exe") {
    BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / outName);
    return ReadBytes(dir / outName);
  }
};

template <std::size_t N>
std::string Stored(const pkg::ShortText<N>& t) {
  return std::string(t.bytes());
}

std::vector<std::uint8_t> Unpacked(std::span<const std::uint8_t> image, const pkg::Package& package, std::size_t i) {
  const std::span<const std::uint8_t> data = pkg::PackedFileData(image, package.files[i]);
  if (package.header.PackMode != pkg::kPackModeBzip2) return {data.begin(), data.end()};
  std::vector<std::uint8_t> out;
  DecodeBzip2Strictly(data, &out);
  return out;
}

struct RoundTripCase {
  const char* packMode;
  std::int32_t expectedPackMode;
  bool picture;
  friend void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.packMode << (c.picture ? " with picture" : " without picture");
  }
};

class BuildRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BuildRoundTrip, EveryFieldAndFileComesBackIntact) {
  const RoundTripCase& c = GetParam();
  BuildFixture fx(c.packMode, c.picture);
  const std::vector<std::uint8_t> image = fx.Build();

  // The program image comes first, unchanged but for its PE checksum, which
  // every build writes for the finished file.
  std::vector<std::uint8_t> stub = FakeStub();
  ASSERT_GT(image.size(), stub.size());
  constexpr std::size_t kPeChecksum = 0x98 + 64;
  std::copy_n(image.begin() + kPeChecksum, 4, stub.begin() + kPeChecksum);
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), image.begin())) << "program image comes first, unchanged";

  const pkg::LoadResult loaded = pkg::ReadPackage(image, pkg::BuiltInSettings());
  ASSERT_EQ(loaded.failure, pkg::LoadFailure::None) << loaded.detail;
  const pkg::Package& p = loaded.package;
  const pkg::PackageHeader& h = p.header;
  EXPECT_EQ(h.PackMode, c.expectedPackMode);
  EXPECT_EQ(h.EntryCount, 3);
  EXPECT_EQ(h.Flags, pkg::kAdminCheckFlag);
  EXPECT_EQ(h.VersionMajor, 7);
  EXPECT_EQ(h.VersionMinor, 65535);
  EXPECT_EQ(h.VersionBuild, 0);
  EXPECT_EQ(Stored(h.Title), "Quorvix \x96 Caf\xE9 Setup");  // Windows-1252 bytes
  EXPECT_EQ(Stored(h.OptionsCaption), "Options \x80");
  EXPECT_EQ(Stored(h.OptionsHeading), "Pick extras");
  EXPECT_EQ(Stored(h.DoneText), "All done.");
  EXPECT_EQ(Stored(h.FailText), "It failed.");
  EXPECT_EQ(Stored(h.UpdateDoneText), "Updated.");
  EXPECT_EQ(Stored(h.UpdateFailText), "Update failed.");

  ASSERT_EQ(p.files.size(), 3u);
  EXPECT_EQ(Stored(p.files[0].Name), "tool.exe");  // defaults to the source's file name
  EXPECT_EQ(Stored(p.files[1].Name), "Lies mich.txt");
  EXPECT_EQ(Stored(p.files[2].Name), "empty.dat");
  EXPECT_EQ(Unpacked(image, p, 0), fx.binary);
  EXPECT_EQ(Unpacked(image, p, 1), std::vector<std::uint8_t>(fx.text.begin(), fx.text.end()));
  EXPECT_TRUE(Unpacked(image, p, 2).empty());
  EXPECT_EQ(p.files[0].Offset, static_cast<std::int32_t>(stub.size())) << "packed files follow the program image";

  ASSERT_EQ(p.items.size(), 3u);
  const pkg::SetupRecord& run = p.items[0];
  EXPECT_EQ(Stored(run.FileName), "tool.exe");
  EXPECT_EQ(Stored(run.Parameters), "/S /D=\"%ProgramFiles%\"");
  EXPECT_EQ(run.Kind, 1u);
  EXPECT_EQ(run.AbortOnFailure, 1);
  EXPECT_EQ(run.Optional, 0);
  EXPECT_EQ(run.DefaultChecked, 0);
  EXPECT_EQ(run.Order, 2147483647u);
  const pkg::SetupRecord& copy = p.items[1];
  EXPECT_EQ(Stored(copy.FileName), "Lies mich.txt");
  EXPECT_EQ(Stored(copy.Parameters), "[APPDATAFOLDER]\\Quorvix");
  EXPECT_EQ(copy.Kind, 4u);
  EXPECT_EQ(copy.Optional, 1);
  EXPECT_EQ(copy.DefaultChecked, 1);
  EXPECT_EQ(copy.AbortOnFailure, 0);
  EXPECT_EQ(Stored(copy.Caption), "Keep the readme \x96 na\xEFve");
  EXPECT_EQ(copy.Order, 1u) << "order defaults to the item's position";
  EXPECT_EQ(p.items[2].Kind, 0u);
  EXPECT_EQ(p.items[2].Order, 2u);

  if (c.picture) {
    ASSERT_TRUE(p.picture.has_value());
    EXPECT_EQ(*p.picture, FakeJpeg());
  } else {
    EXPECT_FALSE(p.picture.has_value());
    EXPECT_EQ(h.PictureSize, 0);
  }

  EXPECT_EQ(testing::Texts(VerifySetupFile(image)), std::vector<std::string>{});

  const std::vector<std::filesystem::path> written = ExtractSetupFile(image, fx.dir / "extracted");
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(ReadBytes(fx.dir / "extracted/tool.exe"), fx.binary);
  EXPECT_EQ(ReadBytes(fx.dir / "extracted/Lies mich.txt"), ReadBytes(fx.dir / "payload/readme.txt"));
  EXPECT_TRUE(ReadBytes(fx.dir / "extracted/empty.dat").empty());
}

INSTANTIATE_TEST_SUITE_P(PackModesAndPicture, BuildRoundTrip,
                         ::testing::Values(RoundTripCase{"bzip2", 1, true}, RoundTripCase{"bzip2", 1, false},
                                           RoundTripCase{"stored", 0, true}, RoundTripCase{"stored", 0, false}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return std::string(info.param.packMode) + (info.param.picture ? "_picture" : "_no_picture");
                         });

TEST(SetupkitBuild, SameInputsGiveByteIdenticalSetupFiles) {
  BuildFixture fx("bzip2", true);
  const std::vector<std::uint8_t> first = fx.Build("first.exe");
  const std::vector<std::uint8_t> second = fx.Build("second.exe");
  EXPECT_EQ(first, second);
  // Whatever the number of threads compressing the files side by side.
  const Manifest manifest = LoadManifest(fx.dir / "setup.toml");
  for (unsigned threads : {1u, 2u, 8u}) {
    EXPECT_EQ(BuildSetupImage(manifest, FakeStub(), threads), first) << threads << " threads";
  }
}

TEST(SetupkitBuild, AutoPackModeStoresFilesThatBzip2HardlyShrinks) {
  BuildFixture compressible("auto", false);
  BuildReport report;
  const Manifest manifest = LoadManifest(compressible.dir / "setup.toml");
  const auto packed = BuildSetupImage(manifest, FakeStub(), 2, &report);
  EXPECT_EQ(report.packMode, pkg::kPackModeBzip2);
  EXPECT_EQ(report.packModeReason.rfind("auto: bzip2 saves ", 0), 0u) << report.packModeReason;
  EXPECT_EQ(pkg::ReadPackage(packed, pkg::BuiltInSettings()).package.header.PackMode, pkg::kPackModeBzip2);

  // Random bytes: bzip2 makes them larger.
  BuildFixture random("auto", false);
  std::vector<std::uint8_t> noise(200000);
  std::uint32_t x = 1;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 23);
  testing::MarkAsProgram(noise);
  WriteBytes(random.dir / "payload/tool.exe", noise);
  WriteText(random.dir / "payload/readme.txt", "short");
  const auto stored = BuildSetupImage(LoadManifest(random.dir / "setup.toml"), FakeStub(), 2, &report);
  EXPECT_EQ(report.packMode, 0);
  EXPECT_EQ(report.packModeReason.rfind("auto: bzip2 would save 0.0% ", 0), 0u) << report.packModeReason;
  const pkg::LoadResult loaded = pkg::ReadPackage(stored, pkg::BuiltInSettings());
  ASSERT_EQ(loaded.failure, pkg::LoadFailure::None);
  EXPECT_EQ(loaded.package.header.PackMode, 0);
  EXPECT_EQ(Unpacked(stored, loaded.package, 0), noise);
}

TEST(SetupkitBuild, AutoPackModeNeedsTheDocumentedSaving) {
  struct Case {
    std::uint64_t plain, packed;
    std::int32_t mode;
  };
  for (const Case& c : {Case{1000, 900, 1}, Case{1000, 901, 0}, Case{1000, 100, 1}, Case{1000, 1200, 0},
                        Case{0, 14, 0}}) {
    EXPECT_EQ(ChooseAutoPackMode(c.plain, c.packed).packMode, c.mode) << c.plain << " -> " << c.packed;
  }
}

// Each file gets the smallest block size within 1% of block size 9's size,
// shown by inspect.
TEST(SetupkitBuild, ChoosesTheSmallestBlockSizeNearlyAsGoodAsNine) {
  std::vector<std::uint8_t> noise(150000);
  std::uint32_t x = 3;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 23);
  std::vector<std::uint8_t> repeated;  // repeats 150 kB apart: only blocks of 600 kB see all four copies
  for (int i = 0; i < 4; ++i) repeated.insert(repeated.end(), noise.begin(), noise.end());
  std::vector<std::uint8_t> text;
  for (int i = 0; i < 3000; ++i) {  // about 60 kB: one block at any block size
    const std::string line = "line " + std::to_string(i % 977) + " of the log\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& data;
    int blockSize;
  };
  for (const Case& c : {Case{"random bytes", noise, 1}, Case{"four copies 150 kB apart", repeated, 6},
                        Case{"small text", text, 1}}) {
    SCOPED_TRACE(c.name);
    const int level = ChooseBzip2BlockSize(c.data.size(), pkg::Bzip2Compress(c.data, 9).size(),
                                           [&](int n) { return pkg::Bzip2Compress(c.data, n).size(); });
    const std::vector<std::uint8_t> chosen = pkg::Bzip2Compress(c.data, level);
    ASSERT_GE(chosen.size(), 4u);
    EXPECT_EQ(chosen[3], '0' + c.blockSize);
    EXPECT_EQ(chosen, pkg::Bzip2Compress(c.data, c.blockSize));
    const std::size_t nine = pkg::Bzip2Compress(c.data, 9).size();
    if (c.blockSize > 1 && nine < c.data.size()) {
      EXPECT_LE(chosen.size() * 100, nine * 101);
      EXPECT_GT(pkg::Bzip2Compress(c.data, c.blockSize - 1).size() * 100, nine * 101);
    }
  }

  // The builder's own choice (a program of compressible bytes takes the
  // programs' size), shown by inspect.
  BuildFixture fx("bzip2", false);
  std::vector<std::uint8_t> program(400000);
  for (auto& b : program) b = static_cast<std::uint8_t>('a' + ((x = x * 1103515245u + 12345u) >> 23) % 16);
  testing::MarkAsProgram(program);
  WriteBytes(fx.dir / "payload/tool.exe", program);
  const std::vector<std::uint8_t> image = fx.Build();
  const std::string shown = FormatInspectText(InspectSetupFile(image));
  const std::string size = std::to_string(kProgramBlockSize);
  EXPECT_NE(shown.find("\"tool.exe\"  offset"), std::string::npos) << shown;
  EXPECT_NE(shown.find("block size " + size + "\n"), std::string::npos) << shown;
  EXPECT_NE(FormatInspectJson(InspectSetupFile(image)).find("\"block_size\": " + size), std::string::npos);
}

TEST(SetupkitBuild, ReplacesAnExistingOutputAndLeavesNoTemporaryFile) {
  BuildFixture fx("stored", false);
  WriteText(fx.dir / "out.exe", "old contents");
  const std::vector<std::uint8_t> image = fx.Build();
  EXPECT_TRUE(testing::Texts(VerifySetupFile(image)).empty());
  EXPECT_EQ(testing::FolderEntries(fx.dir.path()),
            (std::set<std::string>{"out.exe", "payload", "setup.toml", "stub.exe", "welcome.jpg"}));
}

TEST(SetupkitBuild, RefusesAStubThatAlreadyCarriesAPackage) {
  // A small package behind another one: the setup's trailer scan would find
  // the stub's marker first.
  TempFolder dir;
  WriteBytes(dir / "stub.exe", FakeStub());
  WriteText(dir / "a.txt", "a");
  WriteText(dir / "setup.toml", "[[item]]\nsource = \"a.txt\"\nkind = \"none\"\n");
  BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "first.exe");
  try {
    BuildFromManifest(dir / "setup.toml", dir / "first.exe", dir / "second.exe");
    FAIL() << "expected a refusal";
  } catch (const KitError& e) {
    EXPECT_NE(std::string(e.what()).find("marker"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "second.exe"));
}

TEST(SetupkitInspect, ShowsItemsInRunOrderWithTextsDecoded) {
  TempFolder dir;
  WriteBytes(dir / "stub.exe", FakeStub());
  WriteText(dir / "f.bin", std::string(1000, 'x'));
  WriteBytes(dir / "p.bin", testing::FakeProgram());
  WriteBytes(dir / "m.bin", testing::FakeMsi());
  WriteText(dir / "setup.toml", R"([package]
title = "Say \"hi\" – Café"
[[item]]
source = "p.bin"
name = "p0.exe"
kind = "run"
order = 2
[[item]]
source = "m.bin"
name = "p1.msi"
kind = "msi"
order = 0
[[item]]
source = "f.bin"
name = "p2.txt"
kind = "copy"
parameters = "[APPDATAFOLDER]\\Q"
order = 2
[[item]]
source = "f.bin"
name = "p3.txt"
kind = "copy-keep"
parameters = "[APPDATAFOLDER]\\Q"
order = 1
)");
  BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "out.exe");
  const std::vector<std::uint8_t> image = ReadBytes(dir / "out.exe");
  const InspectReport report = InspectSetupFile(image);
  ASSERT_TRUE(report.loadProblem.empty()) << report.loadProblem;
  EXPECT_EQ(report.runOrder, (std::vector<std::size_t>{1, 3, 0, 2}));
  EXPECT_TRUE(report.trailer.checksumMatches());
  EXPECT_EQ(report.trailer.trailerEnd, image.size());
  EXPECT_EQ(report.trailer.containerStart + report.trailer.containerSize + 16, static_cast<std::int64_t>(image.size()));
  ASSERT_EQ(report.files.size(), 4u);
  EXPECT_EQ(report.files[3].unpackedSize, 1000u);
  EXPECT_LT(report.files[3].size, 1000) << "a run of one letter compresses";

  const std::string text = FormatInspectText(report);
  EXPECT_NE(text.find("Say \"hi\" – Café"), std::string::npos) << text;
  const std::size_t items = text.find("Setup items");
  ASSERT_NE(items, std::string::npos);
  EXPECT_LT(text.find("p1.msi", items), text.find("p3.txt", items));
  EXPECT_LT(text.find("p3.txt", items), text.find("p0.exe", items));
  EXPECT_LT(text.find("p0.exe", items), text.find("p2.txt", items));

  const std::string json = FormatInspectJson(report);
  EXPECT_NE(json.find(R"("Title": "Say \"hi\" – Café")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("position": 1, "order": 0, "file_name": "p1.msi", "kind": 2, "kind_name": "msi")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("unpacked_size": 1000)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("checksum_matches": true)"), std::string::npos) << json;
}

}  // namespace
}  // namespace setupkit

namespace setupkit {
namespace {

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// The builder streams its files through temporary files now; the setup files
// it writes must stay byte-for-byte what the builder wrote when it held the
// whole package in memory (sizes and FNV-1a hashes recorded then, and again
// when the stub and the program file became PE images, as the builder
// checks them now, and the bzip2 ones when the builder's own encoder took
// over from libbz2's).
TEST(SetupkitBuild, OutputIsByteForByteWhatEarlierBuildsWrote) {
  TempFolder dir;
  WriteBytes(dir / "stub.exe", FakeStub());
  std::vector<std::uint8_t> big(2000000);
  for (std::size_t i = 0; i < big.size(); ++i) {
    const std::uint64_t n = i;
    big[i] = static_cast<std::uint8_t>(((n * n) >> 7) ^ (n >> 11));
  }
  testing::MarkAsProgram(big);  // a "run" item's file must be a program
  WriteBytes(dir / "big.bin", big);
  std::string text;
  for (int n = 0; n < 5000; ++n) text += "line " + std::to_string(n) + "\r\n";
  WriteText(dir / "text.txt", text);
  WriteText(dir / "empty.dat", "");
  struct Case {
    const char* mode;
    std::size_t size;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"stored", 2058282, 0xe098912c9f481d7dull},
      {"bzip2", 1173690, 0x486a9080fe004f46ull},
      {"auto", 1173690, 0x486a9080fe004f46ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Earlier builders gave every stream block size 9; fixed here, the
    // rest of the output must not have moved by a byte.
    WriteText(dir / "setup.toml", std::string("[package]\npack_mode = \"") + c.mode + R"("
block_size = 9
admin_check = true
version = "2.5.9"
title = "Fixed"
options_caption = "Options"
options_heading = "Extras"
done_text = "Done."
fail_text = "Failed."

[[item]]
source = "big.bin"
kind = "run"
parameters = "/S"
order = 3

[[item]]
source = "text.txt"
kind = "copy"
parameters = "[PROGRAMFILESFOLDER]\\Veltrane"
optional = true
caption = "Text"

[[item]]
source = "empty.dat"
kind = "none"
)");
    BuildFromManifest(dir / "setup.toml", dir / "stub.exe", dir / "out.exe");
    const std::vector<std::uint8_t> image = ReadBytes(dir / "out.exe");
    EXPECT_EQ(image.size(), c.size);
    EXPECT_EQ(Fnv1a(image), c.hash) << std::hex << Fnv1a(image);
  }
}

}  // namespace
}  // namespace setupkit
