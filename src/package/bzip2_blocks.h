// The block structure of a bzip2 stream: where its blocks and its end marker
// lie, bit by bit, so that blocks can be decoded apart from each other.
//
// A stream is "BZh" and a block-size digit, then blocks, each starting with
// the 48-bit block magic and its 32-bit CRC at any bit position, then the
// 48-bit end marker, the 32-bit combined CRC and padding to a whole byte.
// Nothing marks a block's end but the next magic, and a magic's bit pattern
// may also occur inside a block's data by chance; so what is found here is a
// guess that the decoder confirms block by block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace setup::package {

// The 48-bit pattern that starts every block.
inline constexpr std::uint64_t kBzip2BlockMagic = 0x314159265359ull;
// The 48-bit pattern that ends the stream.
inline constexpr std::uint64_t kBzip2EndMagic = 0x177245385090ull;

// How many run-length coded bytes fill a block of block size `level` (1..9)
// as libbz2 fills it: the size's 100000 bytes less the 19 it keeps free. The
// builder's encoder and its block splitter must end blocks at the same byte.
inline constexpr std::uint32_t Bzip2BlockFill(int level) {
  return 100000u * static_cast<std::uint32_t>(level) - 19u;
}

// Where the next magic lies, and which one it is.
struct Bzip2Mark {
  std::uint64_t bit = 0;  // bit position of the magic's first bit
  bool end = false;       // the end marker, not a block magic
};

// Reads `count` (at most 57) bits starting at bit `bit`, most significant
// first; bits past the end of `data` read as 0.
std::uint64_t ReadBits(std::span<const std::uint8_t> data, std::uint64_t bit, unsigned count);

// Finds the first block magic or end marker whose first bit lies at or after
// bit `from`; nothing when neither occurs before the end of `data`.
std::optional<Bzip2Mark> FindBzip2Mark(std::span<const std::uint8_t> data, std::uint64_t from);

// The outline of a stream whose ends look sound: the block-size digit, and
// where the end marker and its combined CRC lie.
struct Bzip2Outline {
  char level = '9';          // '1'..'9'
  std::uint64_t endBit = 0;  // bit position of the end marker
  std::uint32_t combinedCrc = 0;
};

// Looks at the stream's ends only: a "BZh1".."BZh9" header, a block magic or
// the end marker right behind it, and an end marker whose CRC and padding
// close the data exactly. Nothing when any of this is missing (a stream cut
// short, trailing data, no bzip2 stream at all).
std::optional<Bzip2Outline> OutlineBzip2Stream(std::span<const std::uint8_t> data);

// Builds a complete single-block stream from one block of `data`: the header
// with `level`, the bits [blockBit, endBit) (the block magic, its CRC and its
// data), an end marker whose combined CRC is the block's own CRC, and
// padding. libbz2 decodes it exactly as that block inside the whole stream,
// checking the block's CRC. `out` is reused; its old contents are dropped.
void MakeSingleBlockStream(std::span<const std::uint8_t> data, char level, std::uint64_t blockBit,
                           std::uint64_t endBit, std::vector<std::uint8_t>& out);

// The stored CRC of the block whose magic starts at `blockBit`.
inline std::uint32_t BlockCrcAt(std::span<const std::uint8_t> data, std::uint64_t blockBit) {
  return static_cast<std::uint32_t>(ReadBits(data, blockBit + 48, 32));
}

// Adds one block's CRC to a stream's combined CRC, as bzip2 does.
inline std::uint32_t CombineBlockCrc(std::uint32_t combined, std::uint32_t blockCrc) {
  return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

}  // namespace setup::package
