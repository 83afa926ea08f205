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
  void AddRun();
  void EndBlock(std::vector<std::uint8_t>& out);

  int blockSize_;
  std::uint32_t limit_;            // run-length coded bytes that fill a block
  std::unique_ptr<Work> work_;     // the block and the buffers its coding uses
  std::uint32_t filled_ = 0;       // run-length coded bytes in the block
  std::uint32_t runByte_ = 256;    // the byte of the run being coded; 256: none
  std::uint32_t runLength_ = 0;
  std::uint32_t blockCrc_ = 0xFFFFFFFFu;
  std::uint32_t combinedCrc_ = 0;
  bool started_ = false;           // the stream's header is out
  std::uint64_t bitBuffer_ = 0;    // bits not yet whole bytes, lowest `bitCount_` bits
  unsigned bitCount_ = 0;
};

}  // namespace setupkit
