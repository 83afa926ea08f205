// One bzip2 stream made of pieces compressed apart: where libbz2 would end
// its blocks in a file, and the joining of the pieces' blocks into a single
// standard stream.
//
// libbz2 fills a block with the run-length coded input until the block
// holds its block size times 100000, less 19, bytes; the run being coded
// when the block fills goes on into the next block. Cut where it would cut,
// each piece compressed as a stream of its own comes back as exactly the
// block the whole file's stream holds there, so the joined stream is the
// very stream the encoder (libbz2, or kit/bzip2_encoder.h, which cuts its
// blocks the same way) makes of the whole file.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "kit/pack/bzip2_block_fill.h"

namespace setupkit {

// Finds, as a file's bytes pass by, the offsets where libbz2 starts a new
// block at a given block size.
class Bzip2BlockSplitter {
 public:
  // `blockSize` is 1..9.
  explicit Bzip2BlockSplitter(int blockSize);

  // Takes the next bytes of the file; appends to `starts` the file offset of
  // every block start (other than the first at 0) among them.
  void Feed(std::span<const std::uint8_t> data, std::vector<std::uint64_t>& starts);

 private:
  Bzip2BlockFill fill_;        // the run-length coding, counted only
  std::uint64_t offset_ = 0;   // file offset of the next byte fed
};

// Joins the blocks of complete bzip2 streams, in order, into one stream
// written a piece at a time to a sink: the header, the blocks' bits as they
// are, and the end marker with the combined CRC of all blocks.
class Bzip2StreamJoiner {
 public:
  // Where the joined stream's bytes go, in order.
  using Sink = std::function<void(std::span<const std::uint8_t>)>;

  // Starts a stream of `blockSize` (1..9), giving its bytes to `sink`.
  Bzip2StreamJoiner(int blockSize, Sink sink);

  // Appends every block of `stream`, a complete bzip2 stream of the same
  // block size. Raises KitError when it is not one.
  void Append(std::span<const std::uint8_t> stream);

  // Writes the end marker, the combined CRC and the padding; gives the
  // stream's whole length in bytes.
  std::uint64_t Finish();

 private:
  void PutBits(std::uint64_t value, unsigned count);  // count <= 32
  void PutWholeBytes(const std::uint8_t* from, std::size_t count);
  void Flush(bool all);

  int blockSize_;
  Sink sink_;
  std::vector<std::uint8_t> buffer_;  // whole bytes not yet handed on
  std::uint8_t partial_ = 0;          // the bits of the next byte so far, highest first
  unsigned partialBits_ = 0;          // 0..7
  std::uint32_t combinedCrc_ = 0;
  std::uint64_t written_ = 0;         // bytes handed to the sink
};

}  // namespace setupkit
