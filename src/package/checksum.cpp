// The package checksum, eight bytes per step with eight derived tables
// (slice-by-8), and the joining of two ranges' checksums. The tables are
// computed at compile time.
#include "package/checksum.h"

#include <array>
#include <cstddef>

namespace setup::package {
namespace {

using Table = std::array<std::uint32_t, 256>;
using Tables = std::array<Table, 8>;

// Base table: entry n is n in the top byte run through 8 MSB-first steps of
// the polynomial 0x04C11DB7. Derived table k: entry n is derived table k-1's
// entry shifted right by 8, XOR the base entry of its low byte, so that
// table k advances a byte by k further zero bytes of the LSB-first update.
constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    t[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables[0][1] == 0x04C11DB7u);

constexpr std::uint32_t Load32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// A linear map of checksum values (the update is linear over GF(2) when no
// bytes but zeros are added): column i is the image of bit i.
using Matrix = std::array<std::uint32_t, 32>;

std::uint32_t Apply(const Matrix& m, std::uint32_t v) {
  std::uint32_t out = 0;
  for (unsigned i = 0; v != 0; ++i, v >>= 1)
    if (v & 1) out ^= m[i];
  return out;
}

Matrix Square(const Matrix& m) {
  Matrix out{};
  for (unsigned i = 0; i < 32; ++i) out[i] = Apply(m, m[i]);
  return out;
}

}  // namespace

std::uint32_t JoinPackageChecksums(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  // The first checksum run through secondLength zero bytes, by squaring
  // the one-byte step, then the second range's own contribution.
  Matrix step{};
  for (unsigned i = 0; i < 32; ++i) {
    const std::uint32_t v = 1u << i;
    step[i] = kTables[0][v & 0xFF] ^ (v >> 8);
  }
  for (std::uint64_t n = secondLength; n != 0; n >>= 1) {
    if (n & 1) first = Apply(step, first);
    if (n > 1) step = Square(step);
  }
  return first ^ second;
}

std::uint32_t PackageChecksum(std::uint32_t start, std::span<const std::uint8_t> bytes) {
  const auto& t = kTables;
  std::uint32_t crc = start;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = Load32(p) ^ crc;
    const std::uint32_t hi = Load32(p + 4);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace setup::package
