// The package checksum: check values, agreement of the eight-bytes-per-step
// path with a plain byte-by-byte computation, and the joining of the
// checksums of two ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "package/checksum.h"

namespace setup::package {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One byte at a time from the base table, built independently of the library.
std::uint32_t Reference(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  std::uint32_t table[256];
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n << 24;
    for (int i = 0; i < 8; ++i) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[n] = c;
  }
  for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

TEST(PackageChecksum, CheckValues) {
  EXPECT_EQ(PackageChecksum(0, Bytes("abc")), 0xF5D3E796u);
  EXPECT_EQ(PackageChecksum(0, Bytes("123456789")), 0xF014556Bu);
  EXPECT_EQ(PackageChecksum(0, {}), 0u);
}

TEST(PackageChecksum, MatchesByteWiseComputationForEveryLengthAndStart) {
  std::vector<std::uint8_t> data(100);
  std::uint32_t x = 12345;
  for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (std::size_t len = 0; len <= data.size(); ++len) {
    const auto part = std::span<const std::uint8_t>(data).first(len);
    EXPECT_EQ(PackageChecksum(0, part), Reference(0, part)) << "length " << len;
    EXPECT_EQ(PackageChecksum(0xDEADBEEF, part), Reference(0xDEADBEEF, part)) << "length " << len;
  }
  // Continuing from a previous result equals one pass over the whole range.
  const std::span<const std::uint8_t> all(data);
  EXPECT_EQ(PackageChecksum(PackageChecksum(0, all.first(37)), all.subspan(37)), PackageChecksum(0, all));
}

TEST(PackageChecksum, JoinedChecksumsOfTwoRangesAreTheChecksumOfBoth) {
  std::vector<std::uint8_t> data(70000);
  std::uint32_t x = 777;
  for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  const std::span<const std::uint8_t> all(data);
  for (std::uint32_t start : {0u, 0xDEADBEEFu}) {
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{4097},
                              std::size_t{65536}, data.size() - 1, data.size()}) {
      const std::uint32_t first = PackageChecksum(start, all.first(split));
      const std::uint32_t second = PackageChecksum(0, all.subspan(split));
      EXPECT_EQ(JoinPackageChecksums(first, second, data.size() - split), PackageChecksum(start, all))
          << "split at " << split << ", start " << start;
    }
  }
  // Lengths of many bits, as parts of files of gigabytes have: a run of
  // zero bytes leaves the joined value as the loop over them would.
  const std::vector<std::uint8_t> zeros(std::size_t{3} << 20, 0);
  EXPECT_EQ(JoinPackageChecksums(0x12345678u, 0, zeros.size()), PackageChecksum(0x12345678u, zeros));
}

}  // namespace
}  // namespace setup::package
