// Compressing a package's files on all processors, block by block, the
// choice of each file's block size, and the automatic choice between bzip2
// and stored files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kit/io/file_io.h"

namespace setupkit {

// A file's block size may cost this share more compressed bytes than block
// size 9 does: smaller blocks unpack faster (each fits the processor's cache
// better, and a file has more blocks to decode side by side).
inline constexpr double kBlockSizeTolerance = 0.01;

// The smallest block size (1..9) whose stream is at most kBlockSizeTolerance
// larger than block size 9's `sizeAt9`; block size 1 when bzip2 does not
// shrink the `plainSize` bytes at all. `sizeAt(level)` gives the stream's
// length at another block size; it is asked a few times, halving the range,
// as the stream's size hardly ever grows with the block size.
int ChooseBzip2BlockSize(std::uint64_t plainSize, std::uint64_t sizeAt9, const std::function<std::uint64_t(int)>& sizeAt);

// The block size of a file is chosen from a sample of it: this many pieces
// of kSamplePieceBytes (one block at block size 9), the first at the file's
// start, the last at its end and the others evenly spread between; a file
// of at most kSamplePieces * kSamplePieceBytes is its own sample.
inline constexpr std::uint64_t kSamplePieces = 4;
inline constexpr std::uint64_t kSamplePieceBytes = 900000;

// One piece of a file's sample.
struct SamplePiece {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// The sample of a file of `fileSize` bytes, in file order. Each piece is
// compressed as a stream of its own at the block sizes ChooseBzip2BlockSize
// asks for, and the rule is applied to the sums of their sizes.
std::vector<SamplePiece> BlockSizeSample(std::uint64_t fileSize);

// At most this many threads compress side by side, so that the builder's
// memory stays a few hundred megabytes on any machine (each holds its
// encoder's buffers, about 8 MB at block size 9, and a compressed block or two).
inline constexpr unsigned kMaxCompressThreads = 32;

// One file compressed into a temporary file beside the output.
struct CompressedPart {
  std::unique_ptr<StagedFile> file;  // closed; deleted with its owner
  std::uint64_t size = 0;            // the bzip2 stream's length
  int blockSize = 0;
};

// Compresses every source into a part of its own beside `output`, each at
// block size `blockSize` when it is 1..9, else at the one chosen from its
// sample (BlockSizeSample); on `threads` threads (0: one per processor, at
// most kMaxCompressThreads). A file's blocks are compressed side by side,
// each as the block the encoder (kit/bzip2_encoder.h) makes of it within the
// whole file, and joined into one stream: byte for byte the encoder's stream
// of the whole file, whatever the number of threads. Memory stays a few megabytes per thread whatever
// the sizes. `advanced(in, out)` is told the bytes read and written as the
// blocks are joined, `packed(i)` when source i is done, in the order of the
// sources; both from the calling thread. Gives the parts in the order of
// `sources`. Raises KitError.
std::vector<CompressedPart> CompressSourcesToParts(
    std::span<const std::filesystem::path> sources, const std::filesystem::path& output, unsigned threads,
    int blockSize, const std::function<void(std::uint64_t, std::uint64_t)>& advanced,
    const std::function<void(std::size_t, const CompressedPart&)>& packed);

// With pack_mode "auto", bzip2 is used when it saves at least this share of
// the files' total size; otherwise the files are stored as they are, so the
// setup spends no time decoding data that hardly shrinks (an installer
// package full of compressed cabinets, say).
inline constexpr double kAutoPackMinSaving = 0.10;

// The pack mode chosen for "auto" and why.
struct PackModeChoice {
  std::int32_t packMode = 1;
  std::string reason;  // e.g. "bzip2 saves 43.1% (120 MB of 278 MB)"
};

// Chooses bzip2 or stored from the files' total size and the total size of
// their bzip2 streams.
PackModeChoice ChooseAutoPackMode(std::uint64_t plainBytes, std::uint64_t packedBytes);

}  // namespace setupkit
