// The bzip2 reader and writer: round trips in 64 KiB requests, the quiet end
// of a stream cut short, and the errors for damaged and trailing data.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "package/bzip2_reader.h"
#include "package/errors.h"
#include "package/package_writer.h"

namespace setup::package {
namespace {

// Compressible but not trivial: runs of pseudo-random bytes.
std::vector<std::uint8_t> Sample(std::size_t n) {
  std::vector<std::uint8_t> d(n);
  std::uint32_t x = 99;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 5 == 0) x = x * 1664525u + 1013904223u;
    d[i] = static_cast<std::uint8_t>(x >> 27);
  }
  return d;
}

std::vector<std::uint8_t> ReadAll(std::span<const std::uint8_t> input) {
  Bzip2Reader reader(input);
  std::vector<std::uint8_t> out, chunk(Bzip2Reader::kRequestSize);
  while (std::size_t n = reader.Read(chunk)) out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  return out;
}

TEST(Bzip2, RoundTripInRequests) {
  // 1 MiB spans two 900k blocks and many requests.
  for (std::size_t n : {0u, 1u, 65536u, 65537u, 1u << 20}) {
    const auto data = Sample(n);
    const auto packed = Bzip2Compress(data);
    EXPECT_EQ(packed, Bzip2Compress(data)) << "reproducible";
    EXPECT_EQ(ReadAll(packed), data) << n;
    EXPECT_EQ(Bzip2DecompressAll(packed, n), data) << n;
  }
}

TEST(Bzip2, EmptyInputDeliversNothing) {
  EXPECT_TRUE(ReadAll({}).empty());
}

TEST(Bzip2, StreamCutShortEndsQuietlyWithAPrefix) {
  const auto data = Sample(1u << 20);
  const auto packed = Bzip2Compress(data);
  for (std::size_t keep : {std::size_t{3}, packed.size() / 2, packed.size() - 1}) {
    std::vector<std::uint8_t> out;
    ASSERT_NO_THROW(out = ReadAll(std::span(packed).first(keep))) << keep;
    ASSERT_LE(out.size(), data.size()) << keep;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << keep;
  }
}

TEST(Bzip2, DamagedAndTrailingDataAreErrors) {
  const auto packed = Bzip2Compress(Sample(5000));
  auto trailing = packed;
  trailing.push_back(0);
  auto damaged = packed;
  damaged[damaged.size() / 2] ^= 0x55;
  const std::vector<std::uint8_t> notBzip2{'n', 'o', 't', ' ', 'b', 'z', 'i', 'p'};
  for (const auto* input : std::initializer_list<const std::vector<std::uint8_t>*>{&trailing, &damaged, &notBzip2}) {
    EXPECT_THROW(ReadAll(*input), PackageError);
    EXPECT_THROW(Bzip2DecompressAll(*input, 1 << 20), PackageError);
  }
}

TEST(Bzip2, DecompressAllRefusesOutputBeyondTheLimit) {
  const auto data = Sample(200000);
  const auto packed = Bzip2Compress(data);
  EXPECT_EQ(Bzip2DecompressAll(packed, data.size()).size(), data.size());
  EXPECT_THROW(Bzip2DecompressAll(packed, data.size() - 1), PackageError);
}

}  // namespace
}  // namespace setup::package
