// Reading and writing whole setup files: round trips, the checksum's
// coverage, settings mismatches, and damaged or out-of-limit header data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/bzip2_reader.h"
#include "package/checksum.h"
#include "package/container.h"
#include "package/errors.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/trailer.h"

namespace setup::package {
namespace {

constexpr std::size_t kImageSize = 4096;

PackageSettings TestSettings() {
  PackageSettings s;
  s.trailerMask = 0x1234ABCD;
  s.trailerRotation = 7;
  s.containerKeyText = "Test key text of 23 chr";
  s.containerVector = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  return s;
}

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> d(n);
  for (auto& b : d) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return d;
}

PackageContents SampleContents(std::int32_t packMode, bool withPicture) {
  PackageContents c;
  c.header.PackMode = packMode;
  c.header.Flags = kAdminCheckFlag;
  c.header.VersionMajor = 4;
  c.header.Title.assign("Quorvix 4");
  c.header.DoneText.assign("Done.");
  const char* names[] = {"app.msi", "tool.exe", "empty.txt"};
  const std::size_t sizes[] = {10000, 70000, 0};
  for (int i = 0; i < 3; ++i) {
    FileToPack f;
    f.entry.Name.assign(names[i]);
    f.data = Bytes(sizes[i], 10 + i);
    c.files.push_back(f);
    SetupRecord r{};
    r.FileName.assign(std::string("C:\\build\\") + names[i]);
    r.Caption.assign("Item " + std::to_string(i));
    r.Kind = static_cast<std::uint32_t>(i + 1);
    r.Optional = i == 1;
    r.Order = static_cast<std::uint32_t>(3 - i);
    c.items.push_back(r);
  }
  if (withPicture) c.picture = Bytes(3000, 77);
  return c;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(PackageRoundTrip, StoredAndBzip2) {
  const auto image = Bytes(kImageSize, 1);
  for (std::int32_t packMode : {0, kPackModeBzip2}) {
    SCOPED_TRACE(packMode);
    const auto contents = SampleContents(packMode, true);
    const auto file = WriteSetupFile(image, contents, TestSettings());
    EXPECT_EQ(file, WriteSetupFile(image, contents, TestSettings())) << "reproducible";
    EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin()));

    const auto r = ReadPackage(file, TestSettings());
    ASSERT_EQ(r.failure, LoadFailure::None) << r.detail;
    const Package& p = r.package;
    EXPECT_EQ(p.header.PackMode, packMode);
    EXPECT_EQ(p.header.EntryCount, 3);
    EXPECT_EQ(p.header.Flags, kAdminCheckFlag);
    EXPECT_EQ(p.header.Title.bytes(), "Quorvix 4");
    EXPECT_EQ(p.header.SetupTableSize, 3 * 1292);
    // A stored position equal to the container's start is the first byte.
    EXPECT_EQ(static_cast<std::uint64_t>(p.header.FileTableOffset), p.containerStart);

    std::uint64_t expectedStart = kImageSize;
    ASSERT_EQ(p.files.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(p.files[i].Name.bytes(), contents.files[i].entry.Name.bytes());
      EXPECT_EQ(static_cast<std::uint64_t>(p.files[i].Offset), expectedStart) << "back to back in table order";
      expectedStart += static_cast<std::uint64_t>(p.files[i].Size);
      const auto stored = PackedFileData(file, p.files[i]);
      const auto data = packMode == kPackModeBzip2 ? Bzip2DecompressAll(stored, 1 << 20)
                                                   : std::vector<std::uint8_t>(stored.begin(), stored.end());
      EXPECT_EQ(data, contents.files[i].data) << i;
      EXPECT_TRUE(SameBytes(p.items[i], contents.items[i])) << i;
    }
    EXPECT_EQ(p.containerStart, expectedStart);
    ASSERT_TRUE(p.picture.has_value());
    EXPECT_EQ(*p.picture, contents.picture);
  }
}

TEST(PackageRoundTrip, WithoutPictureAndUnderBuiltInSettings) {
  const auto file = WriteSetupFile(Bytes(kImageSize, 2), SampleContents(kPackModeBzip2, false), BuiltInSettings());
  const auto r = ReadPackage(file, BuiltInSettings());
  ASSERT_EQ(r.failure, LoadFailure::None) << r.detail;
  EXPECT_FALSE(r.package.picture.has_value());
  EXPECT_EQ(r.package.header.PictureOffset, 0);
  EXPECT_EQ(r.package.header.PictureSize, 0);
}

TEST(PackageRoundTrip, DataBehindTheTrailerIsIgnored) {
  auto file = WriteSetupFile(Bytes(kImageSize, 3), SampleContents(0, false), TestSettings());
  const auto tail = Bytes(5992, 4);
  file.insert(file.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadPackage(file, TestSettings()).failure, LoadFailure::None);
}

// Signs a setup file as signing tools do: pads it to 8 bytes, appends a
// certificate table of `tableSize` bytes and enters it in the PE header's
// security directory (inside the first 512 bytes, which the checksum skips).
void Sign(std::vector<std::uint8_t>& file, std::uint32_t tableSize) {
  while (file.size() % 8 != 0) file.push_back(0);
  const auto offset = static_cast<std::uint32_t>(file.size());
  const auto table = Bytes(tableSize, 9);
  file.insert(file.end(), table.begin(), table.end());
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const std::size_t directory = 0x80 + 24 + 112 + 8 * 4;  // PE32+ security directory
  put32(directory, offset);
  put32(directory + 4, tableSize);
}

// A program image with PE32+ headers and an empty security directory.
std::vector<std::uint8_t> PeImage() {
  auto image = Bytes(kImageSize + 3, 5);  // an odd size, so signing pads
  std::fill(image.begin(), image.begin() + 0x200, std::uint8_t{0});
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x80;
  const std::uint8_t pe[] = {'P', 'E', 0, 0};
  std::copy(std::begin(pe), std::end(pe), image.begin() + 0x80);
  image[0x80 + 4 + 16] = 240;  // SizeOfOptionalHeader
  image[0x80 + 24] = 0x0B;     // PE32+
  image[0x80 + 25] = 0x02;
  image[0x80 + 24 + 108] = 16; // NumberOfRvaAndSizes
  return image;
}

TEST(PackageRoundTrip, SignedSetupFilesLoadWhateverTheSignatureSize) {
  const auto unsignedFile = WriteSetupFile(PeImage(), SampleContents(kPackModeBzip2, true), TestSettings());
  for (std::uint32_t tableSize : {1000u, 5984u, 5985u, 6000u, 20000u}) {
    SCOPED_TRACE(tableSize);
    auto file = unsignedFile;
    Sign(file, tableSize);
    const auto r = ReadPackage(file, TestSettings());
    ASSERT_EQ(r.failure, LoadFailure::None) << r.detail;
    EXPECT_EQ(r.package.header.Title.bytes(), "Quorvix 4");
    EXPECT_EQ(LocatePackageTrailer(file).trailerEnd, unsignedFile.size());

    // The checksum still covers the package.
    file[unsignedFile.size() - 100] ^= 1;
    EXPECT_EQ(ReadPackage(file, TestSettings()).failure, LoadFailure::Checksum);
  }
  // Without the security directory entry the same tail hides the package:
  // data behind the program image without a trailer is a damaged file.
  auto file = unsignedFile;
  Sign(file, 20000);
  file[0x80 + 24 + 112 + 8 * 4 + 4] = 0;
  file[0x80 + 24 + 112 + 8 * 4 + 5] = 0;
  file[0x80 + 24 + 112 + 8 * 4 + 6] = 0;
  const auto hidden = ReadPackage(file, TestSettings());
  EXPECT_EQ(hidden.failure, LoadFailure::General);
  EXPECT_NE(hidden.detail.find("no package trailer lies in the last 6000 bytes"), std::string::npos) << hidden.detail;
}

TEST(PackageChecksumCoverage, ChangedBytes) {
  const auto file = WriteSetupFile(Bytes(kImageSize, 5), SampleContents(0, false), TestSettings());
  const std::size_t end = file.size();  // no trailing data: TrailerEnd
  struct Case {
    const char* name;
    std::size_t offset;
    LoadFailure expected;
  } cases[] = {
      {"first byte", 0, LoadFailure::None},
      {"last byte before 512", 511, LoadFailure::None},
      {"byte 512", 512, LoadFailure::Checksum},
      {"packed file", kImageSize + 100, LoadFailure::Checksum},
      {"container", end - 40, LoadFailure::Checksum},
      {"last byte of ContainerSize", end - 13, LoadFailure::Checksum},
      {"stored checksum", end - 12, LoadFailure::Checksum},
      {"marker", end - 1, LoadFailure::NoMarker},
  };
  for (const auto& c : cases) {
    auto changed = file;
    changed[c.offset] ^= 0x01;
    EXPECT_EQ(ReadPackage(changed, TestSettings()).failure, c.expected) << c.name;
  }
  auto withTail = file;
  withTail.insert(withTail.end(), 100, 0);
  withTail.back() = 1;
  EXPECT_EQ(ReadPackage(withTail, TestSettings()).failure, LoadFailure::None) << "trailing data";
}

// A setup file large enough for its checksum to be summed in parts on
// several threads: a change on either side of any part's border is found.
TEST(PackageChecksumCoverage, LargeFilesSummedInPartsMissNoByte) {
  const std::size_t image = std::size_t{40} << 20;
  const auto file = WriteSetupFile(Bytes(image, 7), SampleContents(0, false), TestSettings());
  ASSERT_EQ(ReadPackage(file, TestSettings()).failure, LoadFailure::None);
  const std::size_t summed = file.size() - 12 - 512;  // from byte 512 to the stored checksum
  std::vector<std::size_t> offsets = {512, file.size() - 13};
  for (std::size_t parts = 2; parts <= 4; ++parts)
    for (std::size_t k = 1; k < parts; ++k)
      for (std::size_t at : {512 + summed / parts * k - 1, 512 + summed / parts * k}) offsets.push_back(at);
  for (std::size_t at : offsets) {
    auto changed = file;
    changed[at] ^= 0x80;
    EXPECT_EQ(ReadPackage(changed, TestSettings()).failure, LoadFailure::Checksum) << "byte " << at;
  }
}

TEST(PackageSettingsMismatch, OtherSettingsRefuseThePackage) {
  const auto file = WriteSetupFile(Bytes(kImageSize, 6), SampleContents(0, false), TestSettings());
  auto otherMask = TestSettings();
  otherMask.trailerMask ^= 0x100;
  auto otherRotation = TestSettings();
  otherRotation.trailerRotation = 8;
  auto otherKey = TestSettings();
  otherKey.containerKeyText[0] = 'X';
  auto otherVector = TestSettings();
  otherVector.containerVector[0] ^= 1;
  EXPECT_EQ(ReadPackage(file, otherMask).failure, LoadFailure::Checksum);
  EXPECT_EQ(ReadPackage(file, otherRotation).failure, LoadFailure::Checksum);
  EXPECT_EQ(ReadPackage(file, otherKey).failure, LoadFailure::Decryption);
  EXPECT_EQ(ReadPackage(file, otherVector).failure, LoadFailure::Decryption);
}

// Hand-made setup files for faults the writer cannot produce: `plain` is the
// container's plain data (normally a bzip2 stream of the header data).
std::vector<std::uint8_t> Seal(std::span<const std::uint8_t> plain, std::optional<std::uint32_t> containerSize = {}) {
  const auto s = TestSettings();
  auto out = Bytes(kImageSize, 7);
  const auto container = EncryptContainer(plain, s.containerKeyText, s.containerVector);
  out.insert(out.end(), container.begin(), container.end());
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(MaskTrailerWord(containerSize.value_or(static_cast<std::uint32_t>(container.size())), s));
  put32(MaskTrailerWord(PackageChecksum(0, std::span(out).subspan(kChecksumStart)), s));
  const auto marker = PackageMarker();
  out.insert(out.end(), marker.begin(), marker.end());
  return out;
}

// Valid header data for a container at kImageSize: file table, setup table,
// header; file names "f0", "f1", ... and setup items of kind 1.
struct HeaderData {
  std::vector<std::uint8_t> bytes;

  explicit HeaderData(int count) {
    for (int i = 0; i < count; ++i) {
      TFilesEntry e{};
      e.Name.assign("f" + std::to_string(i));
      Append(e);
    }
    for (int i = 0; i < count; ++i) {
      SetupRecord r{};
      r.Kind = 1;
      r.Optional = 1;
      Append(r);
    }
    PackageHeader h{};
    h.EntryCount = count;
    h.FileTableOffset = static_cast<std::int32_t>(kImageSize);
    h.SetupTableOffset = static_cast<std::int32_t>(kImageSize + count * sizeof(TFilesEntry));
    h.SetupTableSize = static_cast<std::int32_t>(count * sizeof(SetupRecord));
    Append(h);
  }
  template <typename T>
  void Append(const T& r) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
    bytes.insert(bytes.end(), p, p + sizeof(T));
  }
  PackageHeader Header() const {
    PackageHeader h;
    std::memcpy(&h, bytes.data() + bytes.size() - sizeof h, sizeof h);
    return h;
  }
  void SetHeader(const PackageHeader& h) { std::memcpy(bytes.data() + bytes.size() - sizeof h, &h, sizeof h); }
  void Edit(const std::function<void(PackageHeader&)>& change) {
    auto h = Header();
    change(h);
    SetHeader(h);
  }
  LoadResult Load() const { return ReadPackage(Seal(Bzip2Compress(bytes)), TestSettings()); }
};

TEST(PackageHeaderData, ValidFixtureLoads) {
  const auto r = HeaderData(2).Load();
  ASSERT_EQ(r.failure, LoadFailure::None) << r.detail;
  EXPECT_EQ(r.package.files[1].Name.bytes(), "f1");
  EXPECT_EQ(r.package.items[1].Kind, 1u);
  EXPECT_EQ(r.package.containerStart, kImageSize);
}

TEST(PackageHeaderData, RefusedWithGeneralFailure) {
  using Change = std::function<void(HeaderData&)>;
  auto header = [](std::function<void(PackageHeader&)> f) -> Change { return [f](HeaderData& d) { d.Edit(f); }; };
  const int end = static_cast<int>(kImageSize) + static_cast<int>(HeaderData(2).bytes.size());
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"header data one byte short", [](HeaderData& d) { d.bytes.erase(d.bytes.begin(), d.bytes.end() - 355); }},
      {"EntryCount 0", header([](PackageHeader& h) { h.EntryCount = 0; })},
      {"EntryCount 101", header([](PackageHeader& h) { h.EntryCount = 101; })},
      {"SetupTableSize above EntryCount records", header([](PackageHeader& h) { h.SetupTableSize = 2 * 1292 + 1; })},
      {"negative SetupTableSize", header([](PackageHeader& h) { h.SetupTableSize = -1; })},
      {"negative FileTableOffset", header([](PackageHeader& h) { h.FileTableOffset = -264; })},
      {"Title length above 49", header([](PackageHeader& h) { h.Title.length = 50; })},
      {"OptionsCaption length above 16", header([](PackageHeader& h) { h.OptionsCaption.length = 17; })},
      {"picture reaching past the end", header([end](PackageHeader& h) {
         h.PictureOffset = end - 10;
         h.PictureSize = 11;
       })},
      {"picture before the header data", header([](PackageHeader& h) {
         h.PictureOffset = static_cast<int>(kImageSize) - 1;
         h.PictureSize = 5;
       })},
      {"negative file size", [](HeaderData& d) {
         TFilesEntry e;
         std::memcpy(&e, d.bytes.data(), sizeof e);
         e.Size = -1;
         std::memcpy(d.bytes.data(), &e, sizeof e);
       }},
  };
  for (const auto& c : cases) {
    HeaderData d(2);
    c.change(d);
    const auto r = d.Load();
    EXPECT_EQ(r.failure, LoadFailure::General) << c.name;
    EXPECT_TRUE(r.package.files.empty()) << c.name;
  }
}

TEST(PackageHeaderData, DamagedOrTrailingBzip2IsGeneralFailure) {
  const auto packed = Bzip2Compress(HeaderData(2).bytes);
  auto trailing = packed;
  trailing.push_back(0);
  auto damaged = packed;
  damaged[damaged.size() / 2] ^= 0x20;
  EXPECT_EQ(ReadPackage(Seal(trailing), TestSettings()).failure, LoadFailure::General);
  EXPECT_EQ(ReadPackage(Seal(damaged), TestSettings()).failure, LoadFailure::General);
  EXPECT_EQ(ReadPackage(Seal({}), TestSettings()).failure, LoadFailure::General) << "no header data";
}

TEST(PackageHeaderData, HeaderDataAboveTheCapIsRefused) {
  // Zeros compress to almost nothing, as a hostile stream would.
  HeaderData d(1);
  d.bytes.insert(d.bytes.begin(), kMaxHeaderData + 1 - d.bytes.size(), 0);
  const auto r = d.Load();
  EXPECT_EQ(r.failure, LoadFailure::General);
  EXPECT_NE(r.detail.find("exceeds"), std::string::npos) << r.detail;
}

TEST(PackageHeaderData, EntryCountLimitIsInclusive) {
  EXPECT_EQ(HeaderData(100).Load().failure, LoadFailure::None);
}

TEST(PackageHeaderData, ShortSetupTableLeavesLaterRecordsZero) {
  HeaderData d(2);
  d.Edit([](PackageHeader& h) { h.SetupTableSize = 1292; });
  const auto r = d.Load();
  ASSERT_EQ(r.failure, LoadFailure::None) << r.detail;
  EXPECT_EQ(r.package.items[0].Kind, 1u);
  EXPECT_TRUE(SameBytes(r.package.items[1], SetupRecord{}));
}

// A file table outside the header data stays zero: its empty names are no
// plain file names, so the package is refused rather than unpacked.
TEST(PackageHeaderData, FileTableOutsideTheDataIsRefusedForItsEmptyNames) {
  for (int offset : {1 << 20, static_cast<int>(kImageSize) - 1}) {  // beyond the end; before the start
    HeaderData d(2);
    d.Edit([&](PackageHeader& h) { h.FileTableOffset = offset; });
    const auto r = d.Load();
    EXPECT_EQ(r.failure, LoadFailure::General) << offset;
    EXPECT_NE(r.detail.find("is empty"), std::string::npos) << r.detail;
  }
}

TEST(PackageHeaderData, TablesOutsideTheDataStayZero) {
  for (int offset : {1 << 20, static_cast<int>(kImageSize) - 1}) {  // beyond the end; before the start
    HeaderData d(2);
    d.Edit([&](PackageHeader& h) { h.SetupTableOffset = offset; });
    const auto r = d.Load();
    ASSERT_EQ(r.failure, LoadFailure::None) << r.detail;
    for (const auto& item : r.package.items) EXPECT_TRUE(SameBytes(item, SetupRecord{})) << offset;
  }
}

TEST(PackageHeaderData, TableReachingPastTheEndIsFilledAsFarAsTheDataGoes) {
  HeaderData d(2);
  const std::size_t size = d.bytes.size();
  d.Edit([&](PackageHeader& h) { h.SetupTableOffset = static_cast<int>(kImageSize + size - 1292 - 100); });
  const auto r = d.Load();
  ASSERT_EQ(r.failure, LoadFailure::None) << r.detail;
  const auto* second = reinterpret_cast<const std::uint8_t*>(&r.package.items[1]);
  EXPECT_EQ(std::memcmp(&r.package.items[0], d.bytes.data() + size - 1392, 1292), 0);
  EXPECT_EQ(std::memcmp(second, d.bytes.data() + size - 100, 100), 0);
  EXPECT_TRUE(std::all_of(second + 100, second + 1292, [](std::uint8_t b) { return b == 0; }));
}

TEST(PackageHeaderData, PictureNeedsPositiveOffsetAndSize) {
  const int dataStart = static_cast<int>(kImageSize);
  const struct {
    int offset, size;
    bool present;
  } cases[] = {{dataStart, 100, true}, {0, 100, false}, {dataStart, 0, false}};
  for (const auto& c : cases) {
    HeaderData d(1);
    d.Edit([&](PackageHeader& h) {
      h.PictureOffset = c.offset;
      h.PictureSize = c.size;
    });
    const auto r = d.Load();
    ASSERT_EQ(r.failure, LoadFailure::None) << r.detail;
    ASSERT_EQ(r.package.picture.has_value(), c.present) << c.offset << " " << c.size;
    if (c.present) {
      EXPECT_TRUE(std::equal(r.package.picture->begin(), r.package.picture->end(), d.bytes.begin()));
    }
  }
}

TEST(PackageTrailerFaults, TooShortFileAndContainerOutsideTheFile) {
  const auto marker = PackageMarker();
  for (std::size_t before : {0u, 100u, 515u}) {  // TrailerEnd below 512 + 12
    std::vector<std::uint8_t> file(before, 0);
    file.insert(file.end(), marker.begin(), marker.end());
    EXPECT_EQ(ReadPackage(file, TestSettings()).failure, LoadFailure::General) << before;
  }
  EXPECT_EQ(ReadPackage(Bytes(kImageSize, 8), TestSettings()).failure, LoadFailure::NoMarker);

  const auto plain = Bzip2Compress(HeaderData(1).bytes);
  const auto ok = Seal(plain);
  const auto space = static_cast<std::uint32_t>(ok.size() - kTrailerSize);
  EXPECT_EQ(ReadPackage(Seal(plain, space + 1), TestSettings()).failure, LoadFailure::General);
  EXPECT_EQ(ReadPackage(Seal(plain, 0xFFFFFFFF), TestSettings()).failure, LoadFailure::General);
  // The whole space in front: the container then starts with the program image.
  EXPECT_EQ(ReadPackage(Seal(plain, space), TestSettings()).failure, LoadFailure::Decryption);
}

TEST(PackedFileData, MustLieInsideTheImage) {
  const std::vector<std::uint8_t> image(100, 0);
  TFilesEntry e{};
  auto check = [&](std::int32_t offset, std::int32_t size) {
    e.Offset = offset;
    e.Size = size;
    return PackedFileData(image, e);
  };
  EXPECT_EQ(check(90, 10).size(), 10u);
  EXPECT_EQ(check(100, 0).size(), 0u);
  EXPECT_THROW(check(91, 10), PackageError);
  EXPECT_THROW(check(-1, 1), PackageError);
  EXPECT_THROW(check(0, -1), PackageError);
  EXPECT_THROW(check(0x7FFFFFFF, 0x7FFFFFFF), PackageError);
}

TEST(PackageWriter, RefusesContentsOutsideTheFormat) {
  using Change = std::function<void(std::vector<std::uint8_t>&, PackageContents&)>;
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"program image below 512 bytes", [](auto& image, auto&) { image.resize(511); }},
      {"no entries", [](auto&, auto& c) { c.files.clear(), c.items.clear(); }},
      {"101 entries", [](auto&, auto& c) {
         c.files.resize(101, c.files[0]);
         c.items.resize(101, c.items[0]);
       }},
      {"files and items differ", [](auto&, auto& c) { c.items.pop_back(); }},
      {"header text over its capacity", [](auto&, auto& c) { c.header.DoneText.length = 33; }},
      {"marker in the last file's data", [](auto&, auto& c) {
         const auto m = PackageMarker();
         c.files.back().data.assign(m.begin(), m.end());
       }},
  };
  for (const auto& c : cases) {
    auto image = Bytes(kImageSize, 9);
    auto contents = SampleContents(0, false);
    c.change(image, contents);
    EXPECT_THROW(WriteSetupFile(image, contents, TestSettings()), PackageError) << c.name;
  }
}

}  // namespace
}  // namespace setup::package
