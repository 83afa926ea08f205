// Compressing a package's files on all processors, block by block, the
// choice of each file's block size, and the automatic choice between bzip2
// and stored files.
#pragma once
#include <array>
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

// The rule of a full search: the smallest block size (1..9) whose stream is
// at most kBlockSizeTolerance larger than block size 9's `sizeAt9`; block size 1 when bzip2 does not
// shrink the `plainSize` bytes at all. `sizeAt(level)` gives the stream's
// length at another block size; it is asked a few times, halving the range,
// as the stream's size hardly ever grows with the block size.
int ChooseBzip2BlockSize(std::uint64_t plainSize, std::uint64_t sizeAt9, const std::function<std::uint64_t(int)>& sizeAt);

// The block size of a file is chosen from statistics of a sample of it: this many pieces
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

// The sample of a file of `fileSize` bytes, in file order.
std::vector<SamplePiece> BlockSizeSample(std::uint64_t fileSize);

// How a file's block size is chosen without compressing the file at every
// size: cheap statistics of its sample (BlockSizeSample) first, then one
// measurement shared by all files of a kind.
//
// - The sample's byte frequencies tell data bzip2 hardly shrinks (already
//   compressed media, random bytes): such a file takes
//   kIncompressibleBlockSize and nothing of it is compressed to choose.
// - Anchors (places picked by their own bytes, about one in 64) and the
//   32 bytes at each tell where the sample repeats itself far away: an
//   anchor whose last earlier copy lies in another block at a block size
//   but in the same block at size 9 is a repeat that size loses. The repeat
//   floor is the smallest size that loses at most kRepeatLossShare of the
//   anchors.
// - Programs and libraries (Windows and Linux) take kProgramBlockSize or
//   their repeat floor, whichever is larger: what smaller blocks lose on
//   them is small and uneven from file to file and piece to piece, so that
//   a few pieces measured tell less than their kind does.
// - The other files are grouped by kind (text, other data); a few pieces of
//   each group's files are compressed at block sizes 1 and 9, and the
//   group's size comes from how much 1 loses against 9
//   (BlockSizeFromProbe). A file takes the larger of its group's size and
//   its repeat floor.
// Every choice depends on the files' bytes only, never on the threads.

// The statistics of a file's sample that its choice starts from.
struct SampleStatistics {
  std::uint64_t bytes = 0;                    // bytes of the sample
  std::array<std::uint64_t, 256> counts{};    // how often each byte value occurs
  std::uint64_t printable = 0;                // bytes of text: printable ASCII, tab, line ends
  std::uint64_t anchors = 0;                  // anchors seen
  std::array<std::uint64_t, 10> lost{};       // lost[k]: anchors whose repeat block size k loses
};

// Adds one piece of a sample (each piece is looked at apart: a repeat
// between two pieces counts for nothing).
void AddSamplePiece(std::span<const std::uint8_t> piece, SampleStatistics& statistics);

// The sample's entropy of single bytes, in bits per byte (0..8).
double ByteEntropyBits(const SampleStatistics& statistics);

// A file is taken as one bzip2 hardly shrinks from this entropy of single
// bytes on (bits per byte).
inline constexpr double kIncompressibleEntropyBits = 7.9;

// The block size of data bzip2 hardly shrinks: such bytes decode at the
// same speed at every block size (their cost lies in the Huffman codes and
// the move-to-front list, not in the cache), while every block carries its
// own code tables, so that block size 1 makes random bytes 0.36% larger
// than block size 9 does.
inline constexpr int kIncompressibleBlockSize = 9;

// The block size of programs and libraries, but for their repeat floor:
// measured on Linux programs and libraries and Windows DLLs, the smallest
// size within kBlockSizeTolerance of 9 over all of them together.
inline constexpr int kProgramBlockSize = 3;

// The share of anchors whose repeats a block size may lose.
inline constexpr double kRepeatLossShare = 0.005;

// The smallest block size that loses at most kRepeatLossShare of the
// sample's anchors (1 when it has none).
int RepeatFloor(const SampleStatistics& statistics);

// The block size from compressed sizes at block size 1 and 9: the smallest size whose expected loss against 9 is within
// kBlockSizeTolerance, the loss of size k being the loss of size 1 times the
// share that data of every kind measured keeps of it at k. 1 when size 1
// loses nothing.
int BlockSizeFromProbe(std::uint64_t sizeAt1, std::uint64_t sizeAt9);

// The kinds of files that are measured as a group.
enum class SampleKind { WindowsProgram, LinuxProgram, Text, Binary };

// The kind of a file from its first bytes and its sample.
SampleKind KindOfSample(std::span<const std::uint8_t> firstBytes, const SampleStatistics& statistics);

// A group is measured on one piece of kProbePieceBytes (whole files when
// smaller) for every kProbeBytesPerPiece of its files' bytes, at least one
// and at most kMaxProbePieces; the pieces are taken from its largest files
// first, spread evenly over each.
inline constexpr std::uint64_t kProbePieceBytes = kSamplePieceBytes;
inline constexpr std::uint64_t kProbeBytesPerPiece = 16000000;
inline constexpr std::uint64_t kMaxProbePieces = 4;

// At most this many threads compress side by side, so that the builder's
// memory stays a few hundred megabytes on any machine (each holds its
// encoder's buffers, about 8 MB at block size 9, and a compressed block or two).
inline constexpr unsigned kMaxCompressThreads = 32;

// One file compressed into a temporary file beside the output (or handed
// on as it was joined).
struct CompressedPart {
  std::unique_ptr<StagedFile> file;  // closed; deleted with its owner; none when handed on
  std::uint64_t size = 0;            // the bzip2 stream's length
  int blockSize = 0;
};

// Compresses every source into a part of its own beside `output`, each at
// block size `blockSize` when it is 1..9, else at the one chosen from its
// sample (see SampleStatistics); on `threads` threads (0: one per processor, at
// most kMaxCompressThreads). A file's blocks are compressed side by side,
// each as the block the encoder (kit/bzip2_encoder.h) makes of it within the
// whole file, and joined into one stream: byte for byte the encoder's stream
// of the whole file, whatever the number of threads. Memory stays a few megabytes per thread whatever
// the sizes. `advanced(in, out)` is told the bytes read and written as the
// blocks are joined, `packed(i)` when source i is done, in the order of the
// sources; both from the calling thread. With `sink`, the streams' bytes
// go to it as they are joined, one source's stream after the other's, in
// place of the temporary files (the parts then have none). Gives the parts
// in the order of `sources`. Raises KitError.
std::vector<CompressedPart> CompressSourcesToParts(
    std::span<const std::filesystem::path> sources, const std::filesystem::path& output, unsigned threads,
    int blockSize, const std::function<void(std::uint64_t, std::uint64_t)>& advanced,
    const std::function<void(std::size_t, const CompressedPart&)>& packed,
    const std::function<void(std::span<const std::uint8_t>)>& sink = {});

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
