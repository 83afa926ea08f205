// Where libbz2 ends its blocks, and one stream joined from the blocks of
// streams compressed apart.
#include "kit/pack/bzip2_block_join.h"

#include <algorithm>
#include <optional>
#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "package/bzip2_blocks.h"

namespace setupkit {
namespace pkg = setup::package;

namespace {
constexpr std::uint64_t kHeaderBits = 32;
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
}  // namespace

Bzip2BlockSplitter::Bzip2BlockSplitter(int blockSize) : fill_(std::clamp(blockSize, 1, 9)) {}

void Bzip2BlockSplitter::Feed(std::span<const std::uint8_t> data, std::vector<std::uint64_t>& starts) {
  // A new block starts at the byte that filled the one before.
  fill_.Feed(
      data, [](std::uint8_t, std::uint32_t, std::uint32_t) {},
      [&](std::size_t i, std::uint32_t) { starts.push_back(offset_ + i); });
  offset_ += data.size();
}

Bzip2StreamJoiner::Bzip2StreamJoiner(int blockSize, Sink sink) : blockSize_(blockSize), sink_(std::move(sink)) {
  if (blockSize < 1 || blockSize > 9)
    throw KitError(codes::kBuildFailed, "bzip2: block size " + std::to_string(blockSize) + " is not 1..9");
  buffer_ = {'B', 'Z', 'h', static_cast<std::uint8_t>('0' + blockSize)};
}

void Bzip2StreamJoiner::Append(std::span<const std::uint8_t> stream) {
  const std::optional<pkg::Bzip2Outline> outline = pkg::OutlineBzip2Stream(stream);
  if (!outline || outline->level != '0' + blockSize_) {
    throw KitError(codes::kBuildFailed,
                   "bzip2: a compressed piece is not a complete stream of block size " + std::to_string(blockSize_));
  }
  const std::uint64_t end = outline->endBit;
  if (end == kHeaderBits) return;  // an empty piece: no blocks
  // Most pieces hold one block, whose CRC is then the stream's combined CRC.
  // Otherwise the blocks are found one by one; their CRCs must combine to
  // the stream's, or a chance magic inside a block's data was taken for one.
  if (!(pkg::ReadBits(stream, kHeaderBits, 48) == pkg::kBzip2BlockMagic &&
        pkg::BlockCrcAt(stream, kHeaderBits) == outline->combinedCrc)) {
    std::vector<std::uint32_t> crcs;
    std::uint32_t combined = 0;
    for (std::uint64_t at = kHeaderBits;;) {
      const std::optional<pkg::Bzip2Mark> mark = pkg::FindBzip2Mark(stream, at);
      if (!mark || mark->bit > end) break;
      if (mark->end) break;
      crcs.push_back(pkg::BlockCrcAt(stream, mark->bit));
      combined = pkg::CombineBlockCrc(combined, crcs.back());
      at = mark->bit + 48;
    }
    if (crcs.empty() || combined != outline->combinedCrc) {
      throw KitError(codes::kBuildFailed, "bzip2: the blocks of a compressed piece cannot be told apart");
    }
    for (const std::uint32_t crc : crcs) combinedCrc_ = pkg::CombineBlockCrc(combinedCrc_, crc);
  } else {
    combinedCrc_ = pkg::CombineBlockCrc(combinedCrc_, outline->combinedCrc);
  }
  // The blocks start on a byte (behind the 4-byte header); they end anywhere.
  const std::uint64_t whole = (end - kHeaderBits) / 8;
  PutWholeBytes(stream.data() + kHeaderBits / 8, static_cast<std::size_t>(whole));
  const unsigned rest = static_cast<unsigned>((end - kHeaderBits) % 8);
  if (rest) PutBits(pkg::ReadBits(stream, kHeaderBits + whole * 8, rest), rest);
  Flush(false);
}

std::uint64_t Bzip2StreamJoiner::Finish() {
  PutBits(pkg::kBzip2EndMagic >> 24, 24);
  PutBits(pkg::kBzip2EndMagic & 0xFFFFFF, 24);
  PutBits(combinedCrc_, 32);
  if (partialBits_ > 0) {
    buffer_.push_back(partial_);
    partial_ = 0;
    partialBits_ = 0;
  }
  Flush(true);
  return written_;
}

void Bzip2StreamJoiner::PutBits(std::uint64_t value, unsigned count) {
  while (count > 0) {
    const unsigned room = 8 - partialBits_;
    const unsigned take = std::min(room, count);
    const auto bits = static_cast<unsigned>((value >> (count - take)) & ((1u << take) - 1));
    partial_ = static_cast<std::uint8_t>(partial_ | (bits << (room - take)));
    partialBits_ += take;
    count -= take;
    if (partialBits_ == 8) {
      buffer_.push_back(partial_);
      partial_ = 0;
      partialBits_ = 0;
    }
  }
}

void Bzip2StreamJoiner::PutWholeBytes(const std::uint8_t* from, std::size_t count) {
  if (partialBits_ == 0) {
    buffer_.insert(buffer_.end(), from, from + count);
    return;
  }
  const std::size_t at = buffer_.size();
  buffer_.resize(at + count);
  std::uint8_t* to = buffer_.data() + at;
  const unsigned shift = partialBits_;
  std::uint8_t carry = partial_;
  for (std::size_t k = 0; k < count; ++k) {
    to[k] = static_cast<std::uint8_t>(carry | (from[k] >> shift));
    carry = static_cast<std::uint8_t>(from[k] << (8 - shift));
  }
  partial_ = carry;
}

void Bzip2StreamJoiner::Flush(bool all) {
  if (buffer_.empty() || (!all && buffer_.size() < kFlushBytes)) return;
  sink_(buffer_);
  written_ += buffer_.size();
  buffer_.clear();
}

}  // namespace setupkit
