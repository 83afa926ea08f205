// The builder's bzip2 encoder: standard bzip2 streams, block for block the
// blocks libbz2 would cut from the same input, made about twice as fast.
//
// The block sort is a suffix sort of the block turned to its smallest
// rotation (for such a string the order of the suffixes is the order of the
// rotations, which is what the format sorts); a block made of one piece
// repeated is sorted as that piece. Move-to-front, the zero runs and the
// Huffman tables (up to six, refined four times over 50-symbol groups)
// follow the format as every bzip2 decoder reads it.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kit/pack/bzip2_block_fill.h"

namespace setupkit {

// Compresses one bzip2 stream, fed a piece at a time.
class Bzip2StreamEncoder {
 public:
  // A stream of `blockSize` (1..9) hundred thousand byte blocks. Raises
  // KitError on another size.
  explicit Bzip2StreamEncoder(int blockSize);
  ~Bzip2StreamEncoder();
  Bzip2StreamEncoder(const Bzip2StreamEncoder&) = delete;
  Bzip2StreamEncoder& operator=(const Bzip2StreamEncoder&) = delete;

  // Takes the next bytes of the input (the last ones when `finish`) and
  // appends the stream's bytes completed so far to `out`: the header first,
  // each block as it fills, and with `finish` the last block, the end
  // marker and the combined CRC. After `finish` the encoder starts a new
  // stream. Raises KitError when memory runs out.
  void Feed(std::span<const std::uint8_t> in, bool finish, std::vector<std::uint8_t>& out);

 private:
  struct Work;
  // Codes the block's first `n` bytes into `out`.
  void EndBlock(std::uint32_t n, std::vector<std::uint8_t>& out);

  int blockSize_;
  Bzip2BlockFill fill_;            // the run-length coding of the input into blocks
  std::unique_ptr<Work> work_;     // the block and the buffers its coding uses
  std::uint32_t blockCrc_ = 0xFFFFFFFFu;
  std::uint32_t combinedCrc_ = 0;
  bool started_ = false;           // the stream's header is out
  std::uint64_t bitBuffer_ = 0;    // bits not yet whole bytes, lowest `bitCount_` bits
  unsigned bitCount_ = 0;
};

}  // namespace setupkit
