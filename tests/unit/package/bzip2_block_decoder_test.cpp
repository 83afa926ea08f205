// The fast bzip2 block decoder against libbz2: streams of every block size,
// runs, periodic blocks and hand-written blocks with every alphabet size,
// long codes, six tables and many selectors must decode to libbz2's bytes,
// block by block on the fast path; what it must leave to libbz2 (randomised
// blocks, damage) it refuses before delivering anything or fails so that the
// stream is decoded again as a whole.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bzip2_stream_writer.h"
#include "package/bzip2_block_decoder.h"
#include "package/bzip2_blocks.h"
#include "package/bzip2_reader.h"
#include "package/errors.h"
#include "package/parallel_bzip2.h"

namespace setup::package {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::BlockRecipe;

Bytes Compress(const Bytes& data, int level) {
  unsigned size = static_cast<unsigned>(data.size() + data.size() / 50 + 1024);
  Bytes out(size);
  char none = 0;
  const int rc = BZ2_bzBuffToBuffCompress(
      reinterpret_cast<char*>(out.data()), &size,
      data.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(data.data())),
      static_cast<unsigned>(data.size()), level, 0, 0);
  EXPECT_EQ(rc, BZ_OK);
  out.resize(size);
  return out;
}

Bytes Random(std::size_t n, std::uint32_t seed, unsigned distinct = 256) {
  Bytes d(n);
  std::uint32_t x = seed;
  for (auto& b : d) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>((x >> 16) % distinct);
  }
  return d;
}

// Text-like bytes: words from a small list, so that the block sorts deep.
Bytes Words(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"cache ", "miss ", "hit ", "worker ", "queue\n", "index ", "retry "};
  Bytes d;
  std::uint32_t x = seed;
  while (d.size() < n) {
    x = x * 1664525u + 1013904223u;
    for (const char* w = kWords[(x >> 20) % 7]; *w; ++w) d.push_back(static_cast<std::uint8_t>(*w));
  }
  d.resize(n);
  return d;
}

struct Reference {
  Bytes bytes;
  std::optional<std::string> error;
};

Reference Libbz2(const Bytes& stream) {
  Reference r;
  try {
    if (stream.empty()) return r;
    Bzip2Reader reader(stream);
    Bytes chunk(Bzip2Reader::kRequestSize);
    while (const std::size_t got = reader.Read(chunk)) r.bytes.insert(r.bytes.end(), chunk.begin(), chunk.begin() + got);
  } catch (const PackageError& e) {
    r.error = e.what();
  }
  return r;
}

class CollectingSink : public BlockPieceSink {
 public:
  explicit CollectingSink(std::size_t pieceSize) : pieceSize_(pieceSize) {}
  std::vector<std::uint8_t> TakeBuffer() override { return Bytes(pieceSize_); }
  bool Put(std::vector<std::uint8_t> piece) override {
    EXPECT_FALSE(piece.empty());
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  }
  Bytes bytes;

 private:
  std::size_t pieceSize_;
};

// Every block through the fast decoder alone: the results and the bytes.
struct FastOutcome {
  std::vector<BlockDecodeResult> results;
  Bytes bytes;
};
FastOutcome DecodeBlocks(const Bytes& stream, std::size_t pieceSize = 65536,
                         ProcessorExtensions extensions = ProcessorExtensions::Best) {
  FastOutcome o;
  const auto outline = OutlineBzip2Stream(stream);
  if (!outline) return o;
  Bzip2BlockDecoder decoder(extensions);
  std::uint64_t bit = 32;
  while (bit != outline->endBit) {
    const auto mark = FindBzip2Mark(stream, bit + 48);
    if (!mark) break;
    CollectingSink sink(pieceSize);
    const BlockDecodeResult result = decoder.Decode(stream, outline->level, bit, mark->bit, sink);
    o.results.push_back(result);
    o.bytes.insert(o.bytes.end(), sink.bytes.begin(), sink.bytes.end());
    if (result == BlockDecodeResult::Refused) { EXPECT_TRUE(sink.bytes.empty()); }
    if (result == BlockDecodeResult::Done) {
      // libbz2 takes the same block, with its CRC, to the same bytes.
      Bytes single;
      MakeSingleBlockStream(stream, outline->level, bit, mark->bit, single);
      const Reference alone = Libbz2(single);
      EXPECT_FALSE(alone.error);
      EXPECT_TRUE(alone.bytes == sink.bytes);
    }
    bit = mark->bit;
  }
  return o;
}

class RecordingSink : public DecodedSink {
 public:
  void Write(std::span<const std::uint8_t> b) override { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Restart() override { bytes.clear(); }
  Bytes bytes;
};

Reference Stream(const Bytes& stream, unsigned threads) {
  RecordingSink sink;
  Reference r;
  Bzip2DecodeSettings settings;
  settings.threads = threads;
  try {
    DecodeBzip2Stream(stream, sink, settings);
  } catch (const PackageError& e) {
    r.error = e.what();
  }
  r.bytes = std::move(sink.bytes);
  return r;
}

std::vector<BlockRecipe> EverySymbolCount() {
  std::vector<BlockRecipe> blocks;
  for (unsigned distinct = 1; distinct <= 256; ++distinct) {
    BlockRecipe r;
    r.data = Random(600, distinct, distinct);
    for (unsigned b = 0; b < distinct; ++b) r.data[b] = static_cast<std::uint8_t>(b);  // each value at least once
    r.data.push_back(0);
    blocks.push_back(std::move(r));
  }
  return blocks;
}

struct Case {
  const char* name;
  Bytes stream;
  bool fastPath = true;  // every block on the fast path
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int level = 1; level <= 9; ++level)
    cases.push_back({"libbz2, levels 1 to 9", Compress(Words(static_cast<std::size_t>(level) * 100000 + 50000, level), level)});
  cases.push_back({"libbz2, random bytes", Compress(Random(1200000, 5), 9)});
  cases.push_back({"libbz2, empty", Compress({}, 9)});
  cases.push_back({"libbz2, one byte", Compress({42}, 9)});
  {
    Bytes runs;
    for (int i = 0; i < 40; ++i) runs.insert(runs.end(), static_cast<std::size_t>(1 + i * i * 997), static_cast<std::uint8_t>(i));
    cases.push_back({"libbz2, long runs", Compress(runs, 1)});
  }
  cases.push_back({"libbz2, zeros (a periodic block)", Compress(Bytes(3000000, 0), 9)});
  {
    Bytes period;
    for (int i = 0; i < 400000; ++i) period.push_back(static_cast<std::uint8_t>("abcabd"[i % 6]));
    cases.push_back({"libbz2, a short period", Compress(period, 2)});
  }
  cases.push_back({"every symbol count", testing::WriteStream(EverySymbolCount(), 1)});
  {
    BlockRecipe deep{Random(20000, 9), false, 2, true, 0};
    BlockRecipe deepFew{Random(5000, 10, 19), false, 3, true, 0};
    cases.push_back({"codes of up to 20 bits", testing::WriteStream({deep, deepFew}, 1)});
  }
  {
    BlockRecipe six{Words(60000, 3), false, 6, false, 0};
    BlockRecipe sixDeep{Random(30000, 4), false, 6, true, 0};
    cases.push_back({"six tables", testing::WriteStream({six, sixDeep}, 1)});
  }
  {
    BlockRecipe many{Random(99000, 6), false, 5, false, 0};         // about 2000 selectors
    BlockRecipe extra{Random(3000, 7), false, 4, false, 500};       // stored but unused
    BlockRecipe beyond{Random(1000, 8), false, 2, false, 18100};    // past libbz2's limit of 18002
    cases.push_back({"many selectors", testing::WriteStream({many, extra, beyond}, 1)});
  }
  {
    BlockRecipe plain{Random(5000, 11), false, 2, false, 0};
    BlockRecipe randomised{Words(40000, 12), true, 2, false, 0};
    cases.push_back({"randomised block", testing::WriteStream({plain, randomised, plain}, 1), false});
  }
  return cases;
}

TEST(Bzip2BlockDecoder, SameBytesAsLibbz2OnEveryKindOfStream) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Reference expected = Libbz2(c.stream);
    ASSERT_FALSE(expected.error) << *expected.error;  // the writer's streams are sound
    // With the processor's extensions and with none (another way of moving
    // the move-to-front list on x86-64 processors with AVX2).
    for (const ProcessorExtensions extensions : {ProcessorExtensions::Best, ProcessorExtensions::None}) {
      const FastOutcome fast = DecodeBlocks(c.stream, 4096, extensions);
      for (const BlockDecodeResult r : fast.results) {
        if (c.fastPath) EXPECT_EQ(r, BlockDecodeResult::Done);
        else EXPECT_NE(r, BlockDecodeResult::Failed);
      }
      if (c.fastPath) { EXPECT_TRUE(fast.bytes == expected.bytes); }
    }
    for (unsigned threads : {1u, 2u}) {
      const Reference got = Stream(c.stream, threads);
      EXPECT_FALSE(got.error);
      EXPECT_EQ(got.bytes.size(), expected.bytes.size());
      EXPECT_TRUE(got.bytes == expected.bytes);
    }
  }
}

TEST(Bzip2BlockDecoder, RandomisedBlocksAreLeftToLibbz2) {
  const Bytes stream = testing::WriteStream({BlockRecipe{Words(30000, 2), true, 2, false, 0}}, 1);
  const FastOutcome fast = DecodeBlocks(stream);
  ASSERT_EQ(fast.results.size(), 1u);
  EXPECT_EQ(fast.results[0], BlockDecodeResult::Refused);
  EXPECT_TRUE(fast.bytes.empty());
}

// Damage anywhere in a block: the fast decoder never delivers bytes libbz2
// would not, and the whole decoding ends with libbz2's bytes and error.
TEST(Bzip2BlockDecoder, DamagedBlocksNeverPassWhereLibbz2Fails) {
  const Bytes data = Words(250000, 21);
  const Bytes stream = Compress(data, 1);
  const Bytes deep = testing::WriteStream({BlockRecipe{Random(20000, 22), false, 6, true, 30}}, 1);
  for (const Bytes* original : {&stream, &deep}) {
    for (std::size_t at = 4; at < original->size(); at += original->size() / 97 + 1) {
      for (unsigned bit : {0u, 5u}) {
        Bytes damaged = *original;
        damaged[at] ^= static_cast<std::uint8_t>(1u << bit);
        SCOPED_TRACE(at);
        const Reference expected = Libbz2(damaged);
        DecodeBlocks(damaged);  // checks each block against libbz2's
        for (unsigned threads : {1u, 2u}) {
          const Reference got = Stream(damaged, threads);
          EXPECT_EQ(got.error, expected.error);
          EXPECT_TRUE(got.bytes == expected.bytes);
        }
      }
    }
  }
}

TEST(Bzip2BlockDecoder, CrcMatchesLibbz2sForEveryLength) {
  const Bytes data = Random(300, 3);
  for (std::size_t n = 0; n <= data.size(); n += 7) {
    const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    const Bytes stream = Compress(part, 1);
    if (n == 0) continue;
    // The stream's block CRC is libbz2's CRC of the data.
    EXPECT_EQ(~UpdateBzip2Crc(0xFFFFFFFFu, part), BlockCrcAt(stream, 32)) << n;
  }
}

// Data without two equal neighbours, so that its block is as long as it is.
Bytes NoRuns(std::size_t n, std::uint32_t seed) {
  Bytes d = Random(n, seed);
  for (std::size_t i = 1; i < n; ++i)
    if (d[i] == d[i - 1]) d[i] = static_cast<std::uint8_t>(d[i] + 1);
  return d;
}

// The block's size limit (100000 bytes at level 1) is taken exactly, whether
// the last bytes come one by one (random bytes) or partly as runs of the
// front byte (text, whose sorted block has many runs).
TEST(Bzip2BlockDecoder, BlockSizeLimitIsExact) {
  struct Limit {
    const char* name;
    Bytes data;
    bool fits;
  };
  const std::vector<Limit> limits = {
      {"bytes one by one, at the limit", NoRuns(100000, 31), true},
      {"bytes one by one, one past it", NoRuns(100001, 31), false},
      {"text with runs, at the limit", Words(100000, 32), true},
      {"text with runs, one past it", Words(100001, 32), false},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.name);
    const Bytes stream = testing::WriteStream({BlockRecipe{l.data, false, 2, false, 0}}, 1);
    const Reference expected = Libbz2(stream);
    EXPECT_EQ(!expected.error, l.fits);
    const FastOutcome fast = DecodeBlocks(stream);
    ASSERT_EQ(fast.results.size(), 1u);
    EXPECT_EQ(fast.results[0], l.fits ? BlockDecodeResult::Done : BlockDecodeResult::Refused);
    if (l.fits) { EXPECT_TRUE(fast.bytes == l.data); }
    const Reference got = Stream(stream, 2);
    EXPECT_EQ(got.error, expected.error);
    EXPECT_TRUE(got.bytes == expected.bytes);
  }
}

// The last run-length step (four equal bytes and a count) with the four
// bytes at every offset of an 8-byte word, counts of 0 to 255, runs of 3
// that take no count, and output pieces of several sizes: the same bytes as
// libbz2's.
TEST(Bzip2BlockDecoder, RunLengthStepAtEveryOffset) {
  Bytes data;
  std::uint8_t filler = 0;
  unsigned runs = 0;
  for (unsigned offset = 0; offset < 16; ++offset) {
    for (unsigned run : {3u, 4u, 5u, 7u, 8u, 9u, 12u, 255u, 256u, 259u, 300u}) {
      for (unsigned k = 0; k < offset; ++k) {
        filler = static_cast<std::uint8_t>(filler % 200 + 1);  // 1..200, never twice in a row
        data.push_back(filler);
      }
      data.insert(data.end(), run, static_cast<std::uint8_t>(201 + runs++ % 50));  // 201..250
    }
  }
  const Bytes stream = Compress(data, 1);
  for (std::size_t pieceSize : {1u, 13u, 4096u}) {
    SCOPED_TRACE(pieceSize);
    const FastOutcome fast = DecodeBlocks(stream, pieceSize);
    for (const BlockDecodeResult r : fast.results) EXPECT_EQ(r, BlockDecodeResult::Done);
    EXPECT_TRUE(fast.bytes == data);
  }
}

// Long pieces, whose CRC is taken in two lanes at once and joined: the same
// CRC as libbz2's for lengths around the lanes' size, and the same when the
// bytes come in pieces of any size.
TEST(Bzip2BlockDecoder, CrcOfLongPiecesMatchesLibbz2s) {
  const Bytes data = Random(70000, 41);
  for (std::size_t n : {8191u, 8192u, 8193u, 16384u, 16399u, 24577u, 70000u}) {
    const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    const std::uint32_t whole = ~UpdateBzip2Crc(0xFFFFFFFFu, part);
    EXPECT_EQ(whole, BlockCrcAt(Compress(part, 1), 32)) << n;
    for (std::size_t split : {1u, 4095u, 8192u, 12289u}) {
      if (split >= n) continue;
      const std::span<const std::uint8_t> all(part);
      const std::uint32_t joined = ~UpdateBzip2Crc(UpdateBzip2Crc(0xFFFFFFFFu, all.first(split)), all.subspan(split));
      EXPECT_EQ(joined, whole) << n << " split at " << split;
    }
  }
}

}  // namespace
}  // namespace setup::package
