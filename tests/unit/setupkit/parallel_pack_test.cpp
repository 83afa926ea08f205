// setupkit's compression: a file's blocks compressed side by side and joined
// into one stream, and the block size chosen from a sample of the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/check/strict_bzip2.h"
#include "kit/core/kit_error.h"
#include "kit/pack/bzip2_block_join.h"
#include "kit/pack/bzip2_encoder.h"
#include "kit/pack/parallel_pack.h"
#include "package/bzip2_blocks.h"
#include "package/package_writer.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

namespace fs = std::filesystem;
namespace pkg = setup::package;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  return bytes;
}

std::vector<std::uint8_t> LogText(std::size_t size) {
  std::vector<std::uint8_t> text;
  for (std::int32_t n = 0; text.size() < size; ++n) {
    // The request number wraps around as a 32-bit product (some come out
    // negative), without a signed overflow.
    const auto request = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * 104729u);
    const std::string line = "2024-06-11 worker-" + std::to_string(n * 7919 % 13) + " request " +
                             std::to_string(request % 100000) + " took " + std::to_string(n % 250) + " ms\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  text.resize(size);
  return text;
}

// Runs of every length that matters to bzip2's run-length coding (1..3 kept,
// 4..255 coded in 5 bytes, longer ones split at 255), some crossing blocks.
std::vector<std::uint8_t> Runs(std::size_t size) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t x = 17;
  while (bytes.size() < size) {
    x = x * 1103515245u + 12345u;
    const std::size_t length = 1 + (x >> 8) % 600;
    bytes.insert(bytes.end(), length, static_cast<std::uint8_t>(x >> 24));
  }
  bytes.resize(size);
  return bytes;
}

// Bytes no two alike in a row, as many as fill a block at block size 1 to
// the limit exactly with the last byte: bzip2 then ends the block there and
// puts that byte alone into a last block.
std::vector<std::uint8_t> FillsBlockWithLastByte() {
  std::vector<std::uint8_t> bytes(99982);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

// What the bzip2 program makes of `path` at `level`; empty when it fails.
std::vector<std::uint8_t> Bzip2Program(const fs::path& path, int level) {
  const fs::path out = path.string() + ".bz2";
  const std::string command =
      "bzip2 -" + std::to_string(level) + " -c '" + path.string() + "' > '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::uint8_t> bytes = ReadBytes(out);
  fs::remove(out);
  return bytes;
}

bool Bzip2ProgramTests(const fs::path& path) {
  return std::system(("bzip2 -t '" + path.string() + "' 2>/dev/null").c_str()) == 0;
}

// The encoder's stream of the whole of `data` at `level`, fed in uneven pieces.
std::vector<std::uint8_t> EncodeWhole(const std::vector<std::uint8_t>& data, int level) {
  Bzip2StreamEncoder encoder(level);
  std::vector<std::uint8_t> stream;
  std::size_t at = 0;
  for (std::size_t piece = 1; at < data.size(); piece = piece * 3 + 7) {
    const std::size_t n = std::min(piece, data.size() - at);
    encoder.Feed(std::span(data).subspan(at, n), false, stream);
    at += n;
  }
  encoder.Feed({}, true, stream);
  return stream;
}

// Each file's blocks, compressed apart on any number of threads and joined,
// give byte for byte the encoder's stream of the whole file, cut into the
// very blocks the bzip2 program cuts (the same combined CRC); bzip2 -t and
// the setup's reader take it.
TEST(SetupkitParallelPack, JoinedBlocksAreTheWholeFilesStreamOnAnyNumberOfThreads) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    int level;
  };
  const Case cases[] = {
      {"empty", {}, 1},
      {"one byte", {0x42}, 9},
      {"log text, several blocks", LogText(450000), 1},
      {"runs across block ends", Runs(700000), 1},
      {"one byte repeated: blocks of 5 MB each", std::vector<std::uint8_t>(12000000, 0), 1},
      {"random bytes, block size 9", Noise(2000000, 5), 9},
      {"a block filled by the last byte", FillsBlockWithLastByte(), 1},
  };
  TempFolder dir;
  std::vector<fs::path> sources;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    sources.push_back(dir / ("source" + std::to_string(i)));
    WriteBytes(sources.back(), cases[i].data);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> expected = EncodeWhole(c.data, c.level);
    const std::vector<std::uint8_t> program = Bzip2Program(sources[i], c.level);
    ASSERT_FALSE(program.empty()) << "the bzip2 program is needed";
    const auto programOutline = pkg::OutlineBzip2Stream(program);
    ASSERT_TRUE(programOutline.has_value());
    for (const unsigned threads : {1u, 2u, 8u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      std::vector<CompressedPart> parts =
          CompressSourcesToParts(std::span(&sources[i], 1), dir / "out.exe", threads, c.level, {}, {});
      ASSERT_EQ(parts.size(), 1u);
      const std::vector<std::uint8_t> stream = ReadBytes(parts[0].file->path());
      EXPECT_EQ(parts[0].size, stream.size());
      EXPECT_EQ(parts[0].blockSize, c.level);
      EXPECT_TRUE(stream == expected) << stream.size() << " bytes against " << expected.size();
      const auto outline = pkg::OutlineBzip2Stream(stream);
      ASSERT_TRUE(outline.has_value());
      EXPECT_EQ(outline->combinedCrc, programOutline->combinedCrc);
      EXPECT_TRUE(Bzip2ProgramTests(parts[0].file->path()));
      std::vector<std::uint8_t> decoded;
      DecodeBzip2Strictly(stream, &decoded);
      EXPECT_TRUE(decoded == c.data);
    }
  }
}

// All files of a package in one run: each in its own part, in order, told in
// order; blocks of one file never land in another's.
TEST(SetupkitParallelPack, PacksManyFilesInOrder) {
  TempFolder dir;
  std::vector<fs::path> sources;
  std::vector<std::vector<std::uint8_t>> contents;
  for (int i = 0; i < 12; ++i) {
    contents.push_back(i % 3 == 0 ? Noise(50000 + 40000 * i, i) : LogText(30000 + 70000 * i));
    sources.push_back(dir / ("file" + std::to_string(i)));
    WriteBytes(sources.back(), contents.back());
  }
  std::vector<std::size_t> told;
  std::uint64_t in = 0, out = 0;
  const std::vector<CompressedPart> parts = CompressSourcesToParts(
      sources, dir / "out.exe", 3, 1, [&](std::uint64_t i, std::uint64_t o) { in += i, out += o; },
      [&](std::size_t i, const CompressedPart&) { told.push_back(i); });
  ASSERT_EQ(parts.size(), sources.size());
  std::uint64_t plain = 0, packed = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(told[i], i);
    const std::vector<std::uint8_t> stream = ReadBytes(parts[i].file->path());
    EXPECT_TRUE(stream == EncodeWhole(contents[i], 1)) << "file " << i;
    plain += contents[i].size();
    packed += stream.size();
  }
  EXPECT_EQ(in, plain);
  EXPECT_EQ(out, packed);
}

TEST(SetupkitParallelPack, RefusesWhatIsNotAStreamOfItsBlockSize) {
  Bzip2StreamJoiner joiner(9, [](std::span<const std::uint8_t>) {});
  const std::vector<std::uint8_t> text(1000, 'a');
  for (const std::vector<std::uint8_t>& piece :
       {std::vector<std::uint8_t>{'B', 'Z', 'h', '9'}, pkg::Bzip2Compress(text, 5), text}) {
    EXPECT_THROW(joiner.Append(piece), KitError);
  }
  TempFolder dir;
  const fs::path missing = dir / "missing.bin";
  EXPECT_THROW(CompressSourcesToParts(std::span(&missing, 1), dir / "out.exe", 2, 0, {}, {}), KitError);
}

// The sample: the whole file up to four pieces' worth, else four pieces of
// one block at size 9, the first at the start, the last at the end, evenly
// spread.
TEST(SetupkitParallelPack, SamplesFourSpreadPiecesOfLargeFiles) {
  EXPECT_EQ(BlockSizeSample(0).size(), 1u);
  const std::uint64_t whole = kSamplePieces * kSamplePieceBytes;
  ASSERT_EQ(BlockSizeSample(whole).size(), 1u);
  EXPECT_EQ(BlockSizeSample(whole)[0].length, whole);
  for (const std::uint64_t size : {whole + 1, std::uint64_t{27000000}, std::uint64_t{1} << 40}) {
    SCOPED_TRACE(size);
    const std::vector<SamplePiece> pieces = BlockSizeSample(size);
    ASSERT_EQ(pieces.size(), kSamplePieces);
    EXPECT_EQ(pieces.front().offset, 0u);
    EXPECT_EQ(pieces.back().offset + pieces.back().length, size);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].length, kSamplePieceBytes);
      if (i == 0) continue;
      EXPECT_GE(pieces[i].offset, pieces[i - 1].offset + kSamplePieceBytes);
      const std::uint64_t gap = pieces[i].offset - pieces[i - 1].offset;
      EXPECT_LE(gap - (pieces[1].offset - pieces[0].offset), 3u);  // even, but for rounding
    }
  }
}

// The rule on a group's pieces: the smallest block size whose expected loss
// against 9 (the loss of 1 times the share block size k keeps of it) is
// within 1% of 9's size.
TEST(SetupkitParallelPack, GroupBlockSizeFollowsTheLossOfBlockSizeOne) {
  struct Case {
    std::uint64_t at1, at9;
    int level;
  };
  for (const Case& c : {Case{1000, 1000, 1}, Case{990, 1000, 1}, Case{1010, 1000, 1}, Case{1020, 1000, 3},
                        Case{1100, 1000, 7}, Case{1250, 1000, 8}, Case{2000, 1000, 9}, Case{0, 0, 1}}) {
    EXPECT_EQ(BlockSizeFromProbe(c.at1, c.at9), c.level) << c.at1 << " against " << c.at9;
  }
}

// Each file's block size from its sample's statistics and its group's
// measurement, the same on any number of threads: random bytes, noise
// repeating every 150 kB and four copies of noise 150 kB apart the size of
// data bzip2 hardly shrinks by its bytes (nothing measured; whatever their
// repeat floor, such bytes decode as fast at every size); bytes drawn at random from 16
// letters 1 (every block size codes them alike); a Windows program of
// compressible bytes the programs' size; log text the size a full search
// gives it, or one next to it (its group is measured on a piece).
TEST(SetupkitParallelPack, ChoosesEachFilesBlockSizeFromItsSample) {
  TempFolder dir;
  const std::size_t size = kSamplePieces * kSamplePieceBytes + 100000;
  std::vector<std::uint8_t> letters = Noise(size, 7);
  for (auto& b : letters) b = static_cast<std::uint8_t>('a' + b % 16);
  const std::vector<std::uint8_t> period = Noise(150000, 11);
  std::vector<std::uint8_t> repeating, copies;
  while (repeating.size() < size) repeating.insert(repeating.end(), period.begin(), period.end());
  for (int i = 0; i < 4; ++i) copies.insert(copies.end(), period.begin(), period.end());
  std::vector<std::uint8_t> program(letters.begin(), letters.begin() + 1500000);
  program[0] = 'M';
  program[1] = 'Z';
  const std::vector<std::uint8_t> log = LogText(2000000);
  const int logLevel = ChooseBzip2BlockSize(log.size(), pkg::Bzip2Compress(log, 9).size(),
                                            [&](int n) { return pkg::Bzip2Compress(log, n).size(); });
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& data;
    int level;
    int within = 0;
  };
  const std::vector<std::uint8_t> random = Noise(size, 3);
  const Case cases[] = {{"random bytes", random, kIncompressibleBlockSize},
                        {"noise repeating every 150 kB", repeating, kIncompressibleBlockSize},
                        {"four copies 150 kB apart", copies, kIncompressibleBlockSize},
                        {"16 letters at random", letters, 1},
                        {"a Windows program", program, kProgramBlockSize},
                        {"log text", log, logLevel, 1}};
  std::vector<fs::path> sources;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    sources.push_back(dir / ("source" + std::to_string(i)));
    WriteBytes(sources.back(), cases[i].data);
  }
  for (const unsigned threads : {1u, 3u}) {
    const std::vector<CompressedPart> parts = CompressSourcesToParts(sources, dir / "out.exe", threads, 0, {}, {});
    ASSERT_EQ(parts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_LE(std::abs(parts[i].blockSize - cases[i].level), cases[i].within)
          << cases[i].name << ", " << threads << " threads: " << parts[i].blockSize;
    }
    EXPECT_LT(parts[3].size, size * 6 / 10);
  }
}

// The statistics a choice starts from: the entropy of single bytes, the
// kind of file, and the repeats each block size loses.
TEST(SetupkitParallelPack, SampleStatisticsTellEntropyKindAndFarRepeats) {
  std::vector<std::uint8_t> letters = Noise(300000, 7);
  for (auto& b : letters) b = static_cast<std::uint8_t>('a' + b % 16);
  SampleStatistics text;
  AddSamplePiece(letters, text);
  EXPECT_NEAR(ByteEntropyBits(text), 4.0, 0.01);
  const std::vector<std::uint8_t> elf = {0x7F, 'E', 'L', 'F', 2, 1};
  const std::vector<std::uint8_t> mz = {'M', 'Z', 0x90, 0};
  EXPECT_EQ(KindOfSample(std::vector<std::uint8_t>(LogText(64)), text), SampleKind::Text);
  EXPECT_EQ(KindOfSample(elf, text), SampleKind::LinuxProgram);
  EXPECT_EQ(KindOfSample(mz, text), SampleKind::WindowsProgram);
  EXPECT_EQ(RepeatFloor(text), 1);  // no long repeats

  SampleStatistics noise;
  const std::vector<std::uint8_t> piece = Noise(250000, 5);
  std::vector<std::uint8_t> twice = piece;
  twice.insert(twice.end(), piece.begin(), piece.end());  // the copy 250 kB back
  AddSamplePiece(twice, noise);
  EXPECT_GT(ByteEntropyBits(noise), kIncompressibleEntropyBits);
  EXPECT_EQ(KindOfSample(twice, noise), SampleKind::Binary);
  EXPECT_GT(noise.lost[1], noise.anchors / 3);  // blocks of 100 kB hold none of the copies' twins
  EXPECT_EQ(noise.lost[5], 0u);                 // 500 kB blocks hold both
  EXPECT_EQ(RepeatFloor(noise), 5);

  SampleStatistics apart;  // the same copies in two pieces: a repeat between pieces counts for nothing
  AddSamplePiece(piece, apart);
  AddSamplePiece(piece, apart);
  EXPECT_EQ(RepeatFloor(apart), 1);
}

}  // namespace
}  // namespace setupkit
