// How libbz2 fills a block with the run-length coded input, once for the
// builder's encoder (which codes the runs into the block) and its block
// splitter (which only counts them): runs of 1 to 3 bytes stay as they are,
// runs of 4 to 255 become the byte four times and the count less four (5
// bytes). A run is added when the next one starts; the block is full as soon
// as it holds the limit, and the run just started goes on in the next block,
// so a block holds the input from its first byte up to (not including) that
// run's first byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "package/bzip2_blocks.h"

namespace setupkit {

// The filling of one stream's blocks, fed a piece at a time.
class Bzip2BlockFill {
 public:
  // Blocks of `blockSize` (1..9) hundred thousand bytes.
  explicit Bzip2BlockFill(int blockSize) : limit_(setup::package::Bzip2BlockFill(blockSize)) {}

  // Passes `data` through the coding: `addRun(byte, length, at)` for each
  // run completed, `at` being where its coded bytes begin in the block, and
  // `blockFull(i, filled)` when the block holds the limit, `i` being the
  // index in `data` of the byte that starts the next block and `filled` the
  // coded bytes of the full one (the next block starts empty).
  template <typename AddRun, typename BlockFull>
  void Feed(std::span<const std::uint8_t> data, AddRun&& addRun, BlockFull&& blockFull) {
    std::uint32_t filled = filled_, runByte = runByte_, runLength = runLength_;
    const std::uint32_t limit = limit_;
    const std::uint8_t* bytes = data.data();
    const std::size_t size = data.size();
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t b = bytes[i];
      if (b != runByte) {
        if (runByte < 256) {
          addRun(static_cast<std::uint8_t>(runByte), runLength, filled);
          filled += runLength < 4 ? runLength : 5;
        }
        runByte = b;
        runLength = 1;
      } else if (runLength == 255) {
        addRun(static_cast<std::uint8_t>(runByte), runLength, filled);
        filled += 5;
        runLength = 1;
      } else {
        ++runLength;
        continue;
      }
      if (filled >= limit) {
        blockFull(i, filled);
        filled = 0;
      }
    }
    filled_ = filled;
    runByte_ = runByte;
    runLength_ = runLength;
  }

  // Ends the input: the run being coded is added (`addRun` as for Feed).
  // Gives the coded bytes of the last block (0: none); the next input starts
  // a new stream.
  template <typename AddRun>
  std::uint32_t Finish(AddRun&& addRun) {
    std::uint32_t filled = filled_;
    if (runByte_ < 256) {
      addRun(static_cast<std::uint8_t>(runByte_), runLength_, filled);
      filled += runLength_ < 4 ? runLength_ : 5;
    }
    filled_ = 0;
    runByte_ = 256;
    runLength_ = 0;
    return filled;
  }

  // The coded bytes a full block holds at most, the run that fills it included.
  std::uint32_t capacity() const { return limit_ + 5; }

 private:
  std::uint32_t limit_;          // run-length coded bytes that fill a block
  std::uint32_t filled_ = 0;     // run-length coded bytes in the block so far
  std::uint32_t runByte_ = 256;  // the byte of the run being coded; 256: none yet
  std::uint32_t runLength_ = 0;
};

}  // namespace setupkit
