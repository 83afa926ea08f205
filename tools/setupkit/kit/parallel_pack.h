// Compressing a package's files side by side, and the automatic choice
// between bzip2 and stored files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kit/file_io.h"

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

// Compresses the file at `source` as one bzip2 stream of `blockSize` into
// `target`, reading and compressing a piece at a time; `advanced(in, out)` is
// told the bytes read and written after each piece. The stream is the same
// as the package writer's Bzip2Compress of the whole file. Raises KitError.
void CompressFileInto(const std::filesystem::path& source, StagedFile& target, int blockSize,
                      const std::function<void(std::uint64_t, std::uint64_t)>& advanced);

// One file compressed into a temporary file beside the output.
struct CompressedPart {
  std::unique_ptr<StagedFile> file;  // closed; deleted with its owner
  std::uint64_t size = 0;            // the bzip2 stream's length
  int blockSize = 0;
};

// Compresses every source into a part of its own beside `output`, on
// `threads` threads (0: one per processor), largest first, each at block
// size `blockSize` when it is 1..9, else at the one ChooseBzip2BlockSize
// picks; memory stays a few megabytes per thread whatever the sizes. `packed(i)` is called when
// source i is done, `advanced` as in CompressFileInto; both from any of the
// threads, never two at once. Gives the parts in the order of `sources`.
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
