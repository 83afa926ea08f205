// setupkit verify and extract on damaged and hostile setup files, and the
// strict bzip2 decoding both rely on.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/check/strict_bzip2.h"
#include "kit/check/verify.h"
#include "kit/commands/extract.h"
#include "kit/core/kit_error.h"
#include "kit/pack/builder.h"
#include "package/checksum.h"
#include "package/package_reader.h"
#include "package/settings.h"
#include "package/trailer.h"
#include "setupkit_fixture.h"
#include "test_package.h"

namespace setupkit {
namespace {

namespace pkg = setup::package;
using testing::FakeStub;
using testing::FolderEntries;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

std::vector<std::uint8_t> Sample(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * i) >> 3);
  return v;
}

bool Mentions(const std::vector<std::string>& faults, std::string_view part) {
  for (const std::string& f : faults) {
    if (f.find(part) != std::string::npos) return true;
  }
  return false;
}

// Re-stamps the trailer's checksum so that only the damage itself shows.
void RestampChecksum(std::vector<std::uint8_t>& image) {
  const std::size_t trailerStart = image.size() - pkg::kTrailerSize;
  const std::uint32_t sum =
      pkg::PackageChecksum(0, std::span(image).subspan(pkg::kChecksumStart, trailerStart + 4 - pkg::kChecksumStart));
  const std::uint32_t masked = pkg::MaskTrailerWord(sum, pkg::BuiltInSettings());
  std::memcpy(image.data() + trailerStart + 4, &masked, 4);
}

// A setup file from the test package builder with nothing but the files
// `names` (3000 bytes and more each) and a program item for each, whose
// file name is `itemFile` when given.
std::vector<std::uint8_t> WritePackage(std::int32_t packMode, const std::vector<std::string>& names,
                                       std::string_view itemFile = {}) {
  setup::testing_support::TestPackage package;
  package.packMode = static_cast<std::uint32_t>(packMode);
  package.title = package.done = package.fail = package.updateDone = package.updateFail = "";
  package.versionMajor = package.versionMinor = package.versionBuild = 0;
  package.programImage = FakeStub();
  package.items.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    package.items.push_back({.name = names[i],
                             .parameters = "",
                             .abortOnFailure = false,
                             .caption = "",
                             .data = Sample(3000 + i),
                             .itemFile = itemFile.empty() ? std::nullopt : std::optional<std::string>(itemFile)});
  }
  return setup::testing_support::MakeTestSetupFile(package, pkg::BuiltInSettings());
}

// Gives a setup file PE32+ headers (in the first 512 bytes, which the
// checksum skips) and, for a non-zero size, a certificate table at its end
// entered in the security directory, as signing tools do.
std::vector<std::uint8_t> Signed(std::vector<std::uint8_t> image, std::uint32_t tableSize) {
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(image.data() + at, &v, 4); };
  put32(0x3C, 0x80);
  put32(0x80, 0x00004550);
  image[0x80 + 4 + 16] = 240;
  image[0x80 + 4 + 17] = 0;
  image[0x80 + 24] = 0x0B;
  image[0x80 + 25] = 0x02;
  put32(0x80 + 24 + 108, 16);
  // No sections and no symbols: the program image is the first 512 bytes.
  image[0x80 + 4 + 2] = 0;
  image[0x80 + 4 + 3] = 0;
  put32(0x80 + 4 + 8, 0);
  put32(0x80 + 4 + 12, 0);
  put32(0x80 + 24 + 60, 0x200);
  put32(0x80 + 24 + 112 + 32, 0);
  put32(0x80 + 24 + 112 + 36, 0);
  if (tableSize == 0) return image;
  while (image.size() % 8 != 0) image.push_back(0);
  put32(0x80 + 24 + 112 + 32, static_cast<std::uint32_t>(image.size()));
  put32(0x80 + 24 + 112 + 36, tableSize);
  const std::vector<std::uint8_t> table = Sample(tableSize);
  image.insert(image.end(), table.begin(), table.end());
  return image;
}

TEST(SetupkitVerify, ReportsTheSignatureAndWarnsWhenOnlyTheLookAheadFindsThePackage) {
  const std::vector<std::uint8_t> plain = WritePackage(pkg::kPackModeBzip2, {"a.exe"});
  struct Case {
    std::uint32_t tableSize;
    std::string summary;
    bool warns;
  };
  // Signing pads the file to 8 bytes before the table.
  const std::size_t padded = (plain.size() + 7) / 8 * 8;
  const std::string end = std::to_string(plain.size());
  const std::string table = std::to_string(padded);
  auto behind = [&](std::size_t tableSize) { return std::to_string(padded - plain.size() + tableSize); };
  const Case cases[] = {
      {0, "signature: none; package trailer ends at offset " + end + ", 0 bytes before the end of the file", false},
      {1000, "signature: 1000 bytes at offset " + table + "; package trailer ends at offset " + end + ", " +
                 behind(1000) + " bytes before the end of the file", false},
      {9000, "signature: 9000 bytes at offset " + table + "; package trailer ends at offset " + end + ", " +
                 behind(9000) + " bytes before the end of the file, found ahead of the signature", true},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> image = Signed(plain, c.tableSize);
    EXPECT_EQ(testing::Texts(VerifySetupFile(image)), std::vector<std::string>{}) << c.tableSize;
    const SignatureReport report = DescribeSignature(image);
    EXPECT_EQ(report.summary, c.summary);
    EXPECT_EQ(!report.warning.empty(), c.warns) << report.warning;
  }
}

// Whatever the signature does not cover is refused, with the reason: a
// trailer inside the table, data behind it, a table reaching past the end.
TEST(SetupkitVerify, RefusesAPackageTheSignatureDoesNotCover) {
  const std::vector<std::uint8_t> plain = WritePackage(pkg::kPackModeBzip2, {"a.exe"});
  const std::vector<std::uint8_t> marker = [] {
    const auto m = pkg::PackageMarker();
    return std::vector<std::uint8_t>(m.begin(), m.end());
  }();
  std::vector<std::uint8_t> inside = Signed(plain, 9000);
  std::copy(marker.begin(), marker.end(), inside.end() - 500);
  std::vector<std::uint8_t> behind = Signed(plain, 1000);
  behind.insert(behind.end(), 100, 0x11);
  behind.insert(behind.end(), marker.begin(), marker.end());
  std::vector<std::uint8_t> cut = Signed(plain, 1000);
  cut.resize(cut.size() - 1);
  std::vector<std::uint8_t> unsignedCut = Signed(plain, 0);
  unsignedCut.resize(unsignedCut.size() - 1);
  const struct {
    const char* name;
    std::vector<std::uint8_t> image;
    std::string reason;
  } cases[] = {
      {"trailer inside the signature", inside,
       "a package trailer ending at offset " + std::to_string(inside.size() - 492) +
           " lies inside the certificate table (offset " + std::to_string((plain.size() + 7) / 8 * 8) +
           ", 9000 bytes), which the signature does not cover; the setup refuses this file as damaged"},
      {"package behind the signature", behind,
       "does not end the file: 108 bytes follow it, among them a package trailer ending at offset " +
           std::to_string(behind.size()) + ", which the signature does not cover; the setup refuses this file"},
      {"signed file cut short", cut, "1000 bytes) reaches past the end of the file"},
      {"unsigned file cut short", unsignedCut,
       "bytes follow the program image (ending at offset 512), but no package trailer lies in the last 6000 bytes"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> faults = testing::Texts(VerifySetupFile(c.image));
    ASSERT_EQ(faults.size(), 1u) << c.name;
    EXPECT_NE(faults[0].find(c.reason), std::string::npos) << c.name << ": " << faults[0];
  }
}

TEST(SetupkitVerify, RefusesFileNamesThatAreNoPlainNames) {
  for (const std::string name : {"..\\x.exe", "C:\\x.exe", "CON.exe", "x.exe."}) {
    const std::vector<std::string> faults =
        testing::Texts(VerifySetupFile(WritePackage(pkg::kPackModeBzip2, {"a.exe", name})));
    EXPECT_TRUE(Mentions(faults, "the name of file 1 is not a plain file name: it ")) << name;
  }
}

TEST(SetupkitStrictBzip2, AcceptsOnlyOneCompleteStreamWithNothingBehind) {
  const std::vector<std::uint8_t> plain = Sample(50000);
  const std::vector<std::uint8_t> stream = pkg::Bzip2Compress(plain);
  std::vector<std::uint8_t> out;
  EXPECT_EQ(DecodeBzip2Strictly(stream, &out), plain.size());
  EXPECT_EQ(out, plain);

  struct Bad {
    const char* what;
    std::vector<std::uint8_t> input;
    const char* message;
  };
  std::vector<std::uint8_t> trailing = stream;
  trailing.push_back(0);
  std::vector<std::uint8_t> damaged = stream;
  damaged[damaged.size() / 2] ^= 0x55;
  const std::vector<Bad> bad = {
      {"cut short", {stream.begin(), stream.end() - 1}, "cut short"},
      {"cut in half", {stream.begin(), stream.begin() + stream.size() / 2}, "cut short"},
      {"one byte behind", trailing, "trailing"},
      {"damaged", damaged, "damaged"},
      {"empty", {}, ""},
      {"not bzip2", Sample(100), "damaged"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    try {
      DecodeBzip2Strictly(b.input, nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const KitError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
}

TEST(SetupkitVerify, FindsADamagedPackedFileTheLoaderWouldAccept) {
  std::vector<std::uint8_t> image = WritePackage(pkg::kPackModeBzip2, {"a.exe", "b.exe", "c.exe"});
  ASSERT_TRUE(testing::Texts(VerifySetupFile(image)).empty());
  const pkg::LoadResult before = pkg::ReadPackage(image, pkg::BuiltInSettings());
  ASSERT_EQ(before.failure, pkg::LoadFailure::None);
  const pkg::TFilesEntry& b = before.package.files[1];

  std::vector<std::uint8_t> damaged = image;
  damaged[b.Offset + b.Size / 2] ^= 0x20;
  const std::vector<std::string> checksumOnly = testing::Texts(VerifySetupFile(damaged));
  EXPECT_TRUE(Mentions(checksumOnly, "checksum mismatch")) << ::testing::PrintToString(checksumOnly);

  RestampChecksum(damaged);
  ASSERT_EQ(pkg::ReadPackage(damaged, pkg::BuiltInSettings()).failure, pkg::LoadFailure::None);
  const std::vector<std::string> faults = testing::Texts(VerifySetupFile(damaged));
  ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
  EXPECT_NE(faults[0].find("file 1 (\"b.exe\")"), std::string::npos) << faults[0];

  // Damage in the last byte of the last file, where the stream ends.
  std::vector<std::uint8_t> cut = image;
  const pkg::TFilesEntry& c = before.package.files[2];
  cut[c.Offset + c.Size - 1] ^= 0xFF;
  RestampChecksum(cut);
  EXPECT_TRUE(Mentions(testing::Texts(VerifySetupFile(cut)), "file 2 (\"c.exe\")"));
}

TEST(SetupkitVerify, FindsAnItemWithoutItsPackedFileAndAFileWithoutTrailer) {
  const std::vector<std::uint8_t> image = WritePackage(0, {"a.exe"}, "C:\\x\\other.exe");
  EXPECT_TRUE(
      Mentions(testing::Texts(VerifySetupFile(image)), "item 0 (\"C:\\x\\other.exe\"): no packed file has this name"));
  // Only the file-name part counts, compared as Windows compares names.
  EXPECT_TRUE(testing::Texts(VerifySetupFile(WritePackage(0, {"a.exe"}, "D:\\dist\\A.EXE"))).empty());

  const std::vector<std::uint8_t> stub = FakeStub();
  EXPECT_TRUE(Mentions(testing::Texts(VerifySetupFile(stub)), "no package trailer"));
}

TEST(SetupkitExtract, RefusesNamesThatWouldLeaveTheFolder) {
  for (const std::string bad : {"..", "../escape.txt", "..\\escape.txt", "C:escape.txt", "sub/x.txt", "."}) {
    SCOPED_TRACE(bad);
    TempFolder dir;
    const std::vector<std::uint8_t> image = WritePackage(pkg::kPackModeBzip2, {"good.txt", bad});
    EXPECT_THROW(ExtractSetupFile(image, dir / "out"), KitError);
    EXPECT_TRUE(FolderEntries(dir.path()).empty()) << "nothing is written, not even the good file";
  }
}

TEST(SetupkitExtract, StoredFilesComeOutAsStored) {
  TempFolder dir;
  const std::vector<std::uint8_t> image = WritePackage(0, {"one.bin", "two.bin"});
  ExtractSetupFile(image, dir / "deep/out");
  EXPECT_EQ(ReadBytes(dir / "deep/out/one.bin"), Sample(3000));
  EXPECT_EQ(ReadBytes(dir / "deep/out/two.bin"), Sample(3001));
}

}  // namespace
}  // namespace setupkit
