// The trailer: marker bytes, the scan window at the end of the file and the
// masking of the trailer words.
#include <gtest/gtest.h>

#include <vector>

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
