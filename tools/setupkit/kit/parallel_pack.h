// Compressing a package's files side by side, and the automatic choice
// between bzip2 and stored files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package/package_writer.h"

namespace setupkit {

// A file's block size may cost this share more compressed bytes than block
// size 9 does: smaller blocks unpack faster (each fits the processor's cache
// better, and a file has more blocks to decode side by side).
inline constexpr double kBlockSizeTolerance = 0.01;

// Compresses `data` with the smallest block size whose stream is at most
// kBlockSizeTolerance larger than block size 9's (block size 1 when bzip2
// does not shrink the data at all). Tries block size 9 and then halves the
// range, as the stream's size hardly ever grows with the block size.
std::vector<std::uint8_t> Bzip2CompressChoosingBlockSize(std::span<const std::uint8_t> data);

// Fills each file's `compressed` with Bzip2CompressChoosingBlockSize(data),
// or with block size `blockSize` when it is 1..9, the files spread over
// `threads` threads (0: one per processor), largest first. The result is the
// same whatever the number of threads.
void CompressFilesSideBySide(std::vector<setup::package::FileToPack>& files, unsigned threads, int blockSize = 0);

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
