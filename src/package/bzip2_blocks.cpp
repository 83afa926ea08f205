// The block structure of a bzip2 stream: finding block magics and the end
// marker at any bit position, and turning one block into a stream of its own.
#include "package/bzip2_blocks.h"

#include <array>

namespace setup::package {
namespace {

constexpr unsigned kMagicBits = 48;
constexpr unsigned kCrcBits = 32;
constexpr std::uint64_t kHeaderBits = 32;  // "BZh" and the block-size digit

// For every byte value: which (magic, bit shift) pairs it may belong to, as
// the second byte covered by a magic. A magic whose first bit lies at bit s
// (0..7) of byte i covers byte i+1 completely, so that byte is fixed by the
// magic and s. Bit 2s: the block magic at shift s; bit 2s+1: the end
// marker (so that the lowest bit is the earliest position).
constexpr std::array<std::uint16_t, 256> MakeCandidateTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned s = 0; s < 8; ++s) {
    table[(kBzip2BlockMagic >> (32 + s)) & 0xFF] |= static_cast<std::uint16_t>(1u << (2 * s));
    table[(kBzip2EndMagic >> (32 + s)) & 0xFF] |= static_cast<std::uint16_t>(1u << (2 * s + 1));
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCandidates = MakeCandidateTable();

// The third byte a magic covers (also whole for every shift), indexed as
// the candidate bits; checked before the whole magic is read.
constexpr std::array<std::uint8_t, 16> MakeThirdBytes() {
  std::array<std::uint8_t, 16> bytes{};
  for (unsigned s = 0; s < 8; ++s) {
    bytes[2 * s] = static_cast<std::uint8_t>((kBzip2BlockMagic >> (24 + s)) & 0xFF);
    bytes[2 * s + 1] = static_cast<std::uint8_t>((kBzip2EndMagic >> (24 + s)) & 0xFF);
  }
  return bytes;
}
constexpr std::array<std::uint8_t, 16> kThirdBytes = MakeThirdBytes();

// Appends bits to a byte vector, most significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void Put(std::uint64_t value, unsigned count) {  // count <= 32
    for (unsigned i = count; i > 0; --i) {
      acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> (i - 1)) & 1));
      if (++used_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        used_ = 0;
      }
    }
  }
  // Pads the last byte with zero bits.
  void Flush() {
    if (used_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - used_)));
    acc_ = 0;
    used_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint8_t acc_ = 0;
  unsigned used_ = 0;
};

}  // namespace

std::uint64_t ReadBits(std::span<const std::uint8_t> data, std::uint64_t bit, unsigned count) {
  const std::uint64_t first = bit / 8;
  std::uint64_t window = 0;
  for (std::uint64_t i = 0; i < 8; ++i) {
    const std::uint64_t at = first + i;
    window = (window << 8) | (at < data.size() ? data[at] : 0);
  }
  return (window << (bit % 8)) >> (64 - count);
}

std::optional<Bzip2Mark> FindBzip2Mark(std::span<const std::uint8_t> data, std::uint64_t from) {
  const std::uint64_t totalBits = static_cast<std::uint64_t>(data.size()) * 8;
  if (totalBits < kMagicBits || from > totalBits - kMagicBits) return std::nullopt;
  // Byte `j` is the second byte covered by a magic starting in byte j-1.
  const std::uint8_t* bytes = data.data();
  for (std::uint64_t j = from / 8 + 1; j + 1 < data.size(); ++j) {
    unsigned candidates = kCandidates[bytes[j]];
    while (candidates != 0) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(candidates));  // 0..15
      candidates &= candidates - 1;
      if (bytes[j + 1] != kThirdBytes[k]) continue;
      const unsigned s = k / 2;
      const bool end = k % 2 == 1;
      const std::uint64_t bit = (j - 1) * 8 + s;
      if (bit < from || bit + kMagicBits > totalBits) continue;
      if (ReadBits(data, bit, kMagicBits) == (end ? kBzip2EndMagic : kBzip2BlockMagic)) return Bzip2Mark{bit, end};
    }
  }
  return std::nullopt;
}

std::optional<Bzip2Outline> OutlineBzip2Stream(std::span<const std::uint8_t> data) {
  const std::uint64_t totalBits = static_cast<std::uint64_t>(data.size()) * 8;
  if (totalBits < kHeaderBits + kMagicBits + kCrcBits) return std::nullopt;
  if (data[0] != 'B' || data[1] != 'Z' || data[2] != 'h' || data[3] < '1' || data[3] > '9') return std::nullopt;
  const std::uint64_t first = ReadBits(data, kHeaderBits, kMagicBits);
  if (first != kBzip2BlockMagic && first != kBzip2EndMagic) return std::nullopt;
  // The end marker and its CRC end in the last byte, within its padding.
  std::optional<Bzip2Outline> found;
  for (std::uint64_t pad = 0; pad < 8; ++pad) {
    const std::uint64_t bit = totalBits - pad - kMagicBits - kCrcBits;
    if (bit < kHeaderBits || ReadBits(data, bit, kMagicBits) != kBzip2EndMagic) continue;
    if (found) return std::nullopt;  // two candidates: no telling which is real
    found = Bzip2Outline{static_cast<char>(data[3]), bit,
                         static_cast<std::uint32_t>(ReadBits(data, bit + kMagicBits, kCrcBits))};
  }
  return found;
}

void MakeSingleBlockStream(std::span<const std::uint8_t> data, char level, std::uint64_t blockBit,
                           std::uint64_t endBit, std::vector<std::uint8_t>& out) {
  out.clear();
  const std::uint64_t bits = endBit - blockBit;
  out.reserve(4 + bits / 8 + 12);
  out.insert(out.end(), {'B', 'Z', 'h', static_cast<std::uint8_t>(level)});
  // The block's whole bytes, shifted into byte alignment.
  const std::uint64_t whole = bits / 8;
  const std::uint8_t* from = data.data() + blockBit / 8;
  const unsigned shift = static_cast<unsigned>(blockBit % 8);
  if (shift == 0) {
    out.insert(out.end(), from, from + whole);
  } else {
    const std::size_t at = out.size();
    out.resize(at + whole);
    std::uint8_t* to = out.data() + at;
    for (std::uint64_t k = 0; k < whole; ++k) {
      to[k] = static_cast<std::uint8_t>((from[k] << shift) | (from[k + 1] >> (8 - shift)));
    }
  }
  BitWriter writer(out);
  const unsigned rest = static_cast<unsigned>(bits % 8);
  if (rest) writer.Put(ReadBits(data, blockBit + whole * 8, rest), rest);
  writer.Put(kBzip2EndMagic >> 24, 24);
  writer.Put(kBzip2EndMagic & 0xFFFFFF, 24);
  writer.Put(BlockCrcAt(data, blockBit), kCrcBits);
  writer.Flush();
}

}  // namespace setup::package
