// A fast decoder for one block of a bzip2 stream, used block by block by the
// parallel decoder. It takes only what it can decode exactly as libbz2 does
// and says so before it delivers a byte; for anything else (a randomised
// block, an incomplete Huffman code, damaged data) it refuses, and libbz2
// decides. Every value read from the stream is checked before it is used.
//
// How it is fast: the Huffman codes are decoded a batch of groups ahead,
// five codes of up to 10 bits per refill of a 64-bit bit buffer, one table
// lookup each, and the runs' digits are added up without a branch; the
// move-to-front list is moved in aligned 16-byte words with no branch on the
// depth (SSE2 builds; 32-byte words on processors with AVX2, chosen at run
// time); the transform vector is made with one store per
// byte; the inverse Burrows-Wheeler transform follows 16 chains through the
// block at once, so that their cache misses overlap; and the last
// run-length step copies 8 bytes at a time into the output pieces, whose CRC
// is then taken 16 bytes at a time while they are still in the cache.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace setup::package {

// Receives a block's decoded bytes piece by piece, in order.
class BlockPieceSink {
 public:
  virtual ~BlockPieceSink() = default;
  // A buffer for the next piece; its size is the piece's size (not 0).
  virtual std::vector<std::uint8_t> TakeBuffer() = 0;
  // The next piece, filled up to its size; false stops the decoding.
  virtual bool Put(std::vector<std::uint8_t> piece) = 0;
};

// How a block's decoding ended.
enum class BlockDecodeResult {
  Done,     // every byte delivered, the block's CRC matched the stored one
  Refused,  // nothing delivered: not a block this decoder takes, or damaged
  Failed,   // pieces were delivered, then the CRC did not match, the end of
            // the block was damaged, or the sink stopped
};

// Which processor extensions the decoder may use beyond those every
// processor of the build's kind has.
enum class ProcessorExtensions {
  Best,  // what this processor has (AVX2 on x86-64 processors that have it)
  None,  // none: the code every processor of the build's kind runs
};

// Decodes single bzip2 blocks; keeps its buffers (about 5 bytes per byte of
// block size, 4.8 MB at level 9) from one block to the next.
class Bzip2BlockDecoder {
 public:
  explicit Bzip2BlockDecoder(ProcessorExtensions extensions = ProcessorExtensions::Best);
  ~Bzip2BlockDecoder();
  Bzip2BlockDecoder(const Bzip2BlockDecoder&) = delete;
  Bzip2BlockDecoder& operator=(const Bzip2BlockDecoder&) = delete;

  // Decodes the block whose magic starts at bit `blockBit` of `stream` and
  // whose data must end exactly at bit `endBit` (where the next block's
  // magic or the end marker starts), for a stream of block-size digit
  // `level` ('1'..'9'). The decoded bytes go to `sink`.
  BlockDecodeResult Decode(std::span<const std::uint8_t> stream, char level, std::uint64_t blockBit,
                           std::uint64_t endBit, BlockPieceSink& sink);

  // Frees the buffers; the next Decode allocates them again.
  void Release();

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;        // Huffman tables and selectors
  std::unique_ptr<std::uint32_t[]> tt_;   // the transform's vector
  std::unique_ptr<std::uint8_t[]> bytes_; // the block's bytes, then the chains' output
  std::size_t capacity_ = 0;              // bytes of block the buffers hold
  ProcessorExtensions extensions_;
};

// bzip2's CRC (CRC-32 with the polynomial 0x04C11DB7, most significant bit
// first) of `bytes`, continuing from `crc` (start with 0xFFFFFFFF; the final
// value is the complement).
std::uint32_t UpdateBzip2Crc(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace setup::package
