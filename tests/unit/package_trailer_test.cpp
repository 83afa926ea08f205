// The trailer: marker bytes, the scan window at the end of the file and the
// masking of the trailer words.
#include <gtest/gtest.h>

#include <vector>

#include "package/certificate_table.h"
#include "package/trailer.h"

namespace setup::package {
namespace {

TEST(PackageTrailer, MarkerBytes) {
  EXPECT_EQ(PackageMarker(), (std::array<std::uint8_t, 8>{0xEC, 0xE5, 0xE0, 0x27, 0xE4, 0x4C, 0x35, 0x1C}));
}

struct ScanCase {
  const char* name;
  std::size_t fileSize;
  std::vector<std::size_t> markersAt;  // offsets of the markers' first bytes
  std::uint64_t expected;              // TrailerEnd, 0 for none
};

TEST(PackageTrailer, ScanWindow) {
  const ScanCase cases[] = {
      {"none", 7000, {}, 0},
      {"last 8 bytes", 7000, {6992}, 7000},
      {"first byte 6000 before the end", 7000, {1000}, 1008},
      {"first byte 6001 before the end", 7000, {999}, 0},
      {"lowest of two wins", 7000, {5000, 3000}, 3008},
      {"overlapping the end is no marker", 7000, {6993}, 0},
      {"file shorter than the window is scanned from 0", 100, {0}, 8},
      {"marker alone", 8, {0}, 8},
      {"file shorter than the marker", 5, {}, 0},
  };
  const auto marker = PackageMarker();
  for (const auto& c : cases) {
    std::vector<std::uint8_t> file(c.fileSize, 0xEC);  // the marker's first byte everywhere
    for (std::size_t at : c.markersAt)
      for (std::size_t i = 0; i < 8 && at + i < file.size(); ++i) file[at + i] = marker[i];
    EXPECT_EQ(FindPackageTrailer(file), c.expected) << c.name;
  }
}

// A PE image of `size` bytes (PE32+ or PE32) whose security directory names
// `tableSize` bytes at `tableOffset`; the rest is filler that is no marker.
std::vector<std::uint8_t> SignedImage(std::size_t size, std::uint32_t tableOffset, std::uint32_t tableSize,
                                      bool pe32Plus = true, std::uint32_t directoryCount = 16) {
  std::vector<std::uint8_t> file(size, 0xEC);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    file[at] = static_cast<std::uint8_t>(v);
    file[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  file[0] = 'M';
  file[1] = 'Z';
  put32(0x3C, 0x80);
  put32(0x80, 0x00004550);                       // "PE\0\0"
  const std::size_t optional = 0x80 + 4 + 20;
  put16(0x80 + 4 + 16, pe32Plus ? 240 : 224);    // SizeOfOptionalHeader
  put16(optional, pe32Plus ? 0x20B : 0x10B);
  const std::size_t count = optional + (pe32Plus ? 108 : 92);
  put32(count, directoryCount);
  put32(count + 4 + 8 * 4, tableOffset);
  put32(count + 4 + 8 * 4 + 4, tableSize);
  return file;
}

void PutMarker(std::vector<std::uint8_t>& file, std::size_t at) {
  const auto marker = PackageMarker();
  std::copy(marker.begin(), marker.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(PackageTrailer, SignedFilesAreFoundAheadOfTheirCertificateTable) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::vector<std::size_t> markersAt;
    TrailerLocation expected;
  };
  constexpr std::size_t kSize = 40000;
  constexpr std::uint32_t kTable = 30000;  // a 10000-byte signature ends the file
  const Case cases[] = {
      {"long signature: 6000 bytes ahead of the table", SignedImage(kSize, kTable, kSize - kTable), {29992},
       {30000, TrailerPlace::BeforeCertificateTable}},
      {"padding between trailer and table", SignedImage(kSize, kTable, kSize - kTable), {29985},
       {29993, TrailerPlace::BeforeCertificateTable}},
      {"first byte 6000 ahead of the table", SignedImage(kSize, kTable, kSize - kTable), {24000},
       {24008, TrailerPlace::BeforeCertificateTable}},
      {"first byte 6001 ahead of the table", SignedImage(kSize, kTable, kSize - kTable), {23999}, {}},
      {"lowest of two ahead of the table wins", SignedImage(kSize, kTable, kSize - kTable), {29000, 27000},
       {27008, TrailerPlace::BeforeCertificateTable}},
      {"a marker at the end wins as before", SignedImage(kSize, kTable, kSize - kTable), {29992, 39000},
       {39008, TrailerPlace::FileEnd}},
      {"short signature: found at the end as before", SignedImage(kSize, 37000, 3000), {36992},
       {37000, TrailerPlace::FileEnd}},
      {"PE32", SignedImage(kSize, kTable, kSize - kTable, false), {29992},
       {30000, TrailerPlace::BeforeCertificateTable}},
      {"table not at the end", SignedImage(kSize, kTable, kSize - kTable - 8), {29992}, {}},
      {"table reaching past the end", SignedImage(kSize, kTable, kSize - kTable + 1), {29992}, {}},
      {"no security directory declared", SignedImage(kSize, kTable, kSize - kTable, true, 4), {29992}, {}},
      {"empty table", SignedImage(kSize, kTable, 0), {29992}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = c.file;
    for (std::size_t at : c.markersAt) PutMarker(file, at);
    const TrailerLocation found = LocatePackageTrailer(file);
    EXPECT_EQ(found.trailerEnd, c.expected.trailerEnd) << c.name;
    EXPECT_EQ(found.place, c.expected.place) << c.name;
  }
}

TEST(PackageTrailer, OnlyPeImagesAreLookedIntoAndTheirHeadersAreBoundsChecked) {
  std::vector<std::uint8_t> notPe = SignedImage(40000, 30000, 10000);
  PutMarker(notPe, 29992);
  notPe[0] = 'N';
  EXPECT_EQ(LocatePackageTrailer(notPe).place, TrailerPlace::None);

  // Header pointers beyond the file: no table, no read past the end.
  for (std::uint32_t newHeader : {0xFFFFFFF0u, 0x1FFCu, 0x1FFEu}) {
    std::vector<std::uint8_t> file = SignedImage(0x2000, 0x1000, 0x1000);
    for (int i = 0; i < 4; ++i) file[0x3C + i] = static_cast<std::uint8_t>(newHeader >> (8 * i));
    EXPECT_FALSE(FindCertificateTable(file)) << newHeader;
  }
  const std::vector<std::uint8_t> tiny = {'M', 'Z'};
  EXPECT_FALSE(FindCertificateTable(tiny));
  const auto table = FindCertificateTable(SignedImage(0x2000, 0x1800, 0x800));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->offset, 0x1800u);
  EXPECT_EQ(table->size, 0x800u);
  EXPECT_TRUE(table->EndsFile(0x2000));
}

TEST(PackageTrailer, MaskingOrderAndRoundTrip) {
  PackageSettings s;
  s.trailerMask = 0xFF00FF00;
  s.trailerRotation = 8;
  // Unmask: XOR first, then rotate right.
  EXPECT_EQ(UnmaskTrailerWord(0x12345678, s), 0x78ED34A9u);
  EXPECT_EQ(MaskTrailerWord(0x78ED34A9, s), 0x12345678u);
  for (unsigned rotation : {1u, 13u, 31u}) {
    s.trailerMask = 0x5A3C96E1;
    s.trailerRotation = rotation;
    for (std::uint32_t v : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
      EXPECT_EQ(UnmaskTrailerWord(MaskTrailerWord(v, s), s), v);
      EXPECT_EQ(MaskTrailerWord(UnmaskTrailerWord(v, s), s), v);
    }
  }
}

}  // namespace
}  // namespace setup::package
