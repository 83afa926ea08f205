// Block-wise bzip2 decoding: the block finder and single-block streams on
// streams libbz2 made at block sizes 1 and 9, the ordered queue, and the
// decoder, whose bytes and errors must always be those of the sequential
// reader, whatever the stream's damage and the number of threads.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "package/bzip2_blocks.h"
#include "package/bzip2_reader.h"
#include "package/errors.h"
#include "package/ordered_piece_queue.h"
#include "package/parallel_bzip2.h"

namespace setup::package {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pseudo-random bytes without runs of equal bytes, so that a block holds a
// known number of them (bzip2's run-length step leaves them as they are).
Bytes Varied(std::size_t n, std::uint32_t seed = 7) {
  Bytes d(n);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    d[i] = static_cast<std::uint8_t>(x >> 24);
    if (i > 0 && d[i] == d[i - 1]) d[i] ^= 1;
  }
  return d;
}

// Long runs of one byte: a block of a few hundred kilobytes of compressed
// run-length codes decodes to megabytes.
Bytes Runs(std::size_t n) {
  Bytes d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>((i / 1000003) * 37);
  return d;
}

Bytes Compress(const Bytes& data, int level) {
  unsigned size = static_cast<unsigned>(data.size() + data.size() / 50 + 1024);
  Bytes out(size);
  char none = 0;  // libbz2 wants a source pointer even for no data
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                          data.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                          static_cast<unsigned>(data.size()), level, 0, 0);
  EXPECT_EQ(rc, BZ_OK);
  out.resize(size);
  return out;
}

// The first bits of every block the finder sees, and the end marker's.
struct Blocks {
  std::vector<std::uint64_t> bits;
  std::optional<std::uint64_t> endBit;
};
Blocks FindBlocks(const Bytes& stream) {
  Blocks found;
  std::uint64_t from = 32;
  while (const auto mark = FindBzip2Mark(stream, from)) {
    if (mark->end) {
      found.endBit = mark->bit;
      break;
    }
    found.bits.push_back(mark->bit);
    from = mark->bit + 1;
  }
  return found;
}

// What a decoding gave: the bytes the sink holds at the end, the error.
struct Outcome {
  Bytes bytes;
  std::optional<std::string> error;
  int restarts = 0;
  bool operator==(const Outcome& o) const { return bytes == o.bytes && error == o.error; }
};

class RecordingSink : public DecodedSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override {
    EXPECT_LE(bytes.size(), Bzip2Reader::kRequestSize);
    outcome.bytes.insert(outcome.bytes.end(), bytes.begin(), bytes.end());
  }
  void Restart() override {
    outcome.bytes.clear();
    ++outcome.restarts;
  }
  Outcome outcome;
};

Outcome Sequential(const Bytes& input) {
  Outcome o;
  try {
    if (input.empty()) return o;
    Bzip2Reader reader(input);
    Bytes chunk(Bzip2Reader::kRequestSize);
    while (const std::size_t got = reader.Read(chunk)) o.bytes.insert(o.bytes.end(), chunk.begin(), chunk.begin() + got);
  } catch (const PackageError& e) {
    o.error = e.what();
  }
  return o;
}

Outcome Decode(const Bytes& input, unsigned threads, Bzip2Route* route = nullptr,
               std::size_t queueLimit = 4u << 20) {
  RecordingSink sink;
  Bzip2DecodeSettings settings;
  settings.threads = threads;
  settings.queueLimit = queueLimit;
  try {
    const Bzip2Route r = DecodeBzip2Stream(input, sink, settings);
    if (route) *route = r;
  } catch (const PackageError& e) {
    sink.outcome.error = e.what();
  }
  return sink.outcome;
}

struct StreamCase {
  const char* name;
  Bytes data;
  int level;
  std::size_t blocks;  // as libbz2 cut them
};

std::vector<StreamCase> StreamCases() {
  return {
      {"empty, level 9", {}, 9, 0},
      {"one block, level 9", Varied(300000), 9, 1},
      {"one block, level 1", Varied(99000), 1, 1},
      {"two blocks, level 1", Varied(150000), 1, 2},
      {"many blocks, level 1", Varied(1000000), 1, 11},
      {"several blocks, level 9", Varied(2500000), 9, 3},
      {"runs expanding blocks, level 1", Runs(12000000), 1, 3},
  };
}

TEST(Bzip2Blocks, FinderSeesEveryBlockAndTheEnd) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Compress(c.data, c.level);
    const Blocks blocks = FindBlocks(stream);
    EXPECT_EQ(blocks.bits.size(), c.blocks);
    if (!blocks.bits.empty()) { EXPECT_EQ(blocks.bits.front(), 32u); }
    const auto outline = OutlineBzip2Stream(stream);
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(outline->level, '0' + c.level);
    EXPECT_EQ(blocks.endBit, outline->endBit);
    // The stored block CRCs combine to the stream's.
    std::uint32_t combined = 0;
    for (const std::uint64_t bit : blocks.bits) combined = CombineBlockCrc(combined, BlockCrcAt(stream, bit));
    EXPECT_EQ(combined, outline->combinedCrc);
  }
}

TEST(Bzip2Blocks, SingleBlockStreamsDecodeToTheBlocksInTurn) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Compress(c.data, c.level);
    const Blocks blocks = FindBlocks(stream);
    Bytes joined, single;
    for (std::size_t i = 0; i < blocks.bits.size(); ++i) {
      const std::uint64_t end = i + 1 < blocks.bits.size() ? blocks.bits[i + 1] : *blocks.endBit;
      MakeSingleBlockStream(stream, static_cast<char>('0' + c.level), blocks.bits[i], end, single);
      const Outcome part = Sequential(single);
      ASSERT_FALSE(part.error) << *part.error;
      joined.insert(joined.end(), part.bytes.begin(), part.bytes.end());
    }
    EXPECT_EQ(joined, c.data);
  }
}

TEST(Bzip2Blocks, OutlineRefusesStreamsWithoutSoundEnds) {
  const Bytes stream = Compress(Varied(250000), 1);
  Bytes trailing = stream;
  trailing.push_back(0);
  Bytes noHeader = stream;
  noHeader[3] = '0';
  EXPECT_FALSE(OutlineBzip2Stream(trailing));
  EXPECT_FALSE(OutlineBzip2Stream(Bytes(stream.begin(), stream.end() - 1)));
  EXPECT_FALSE(OutlineBzip2Stream(Bytes(stream.begin(), stream.begin() + stream.size() / 2)));
  EXPECT_FALSE(OutlineBzip2Stream(noHeader));
  EXPECT_FALSE(OutlineBzip2Stream(Bytes{'B', 'Z', 'h', '9'}));
  EXPECT_FALSE(OutlineBzip2Stream({}));
}

TEST(OrderedPieceQueue, WriterGetsEveryBlockInOrderWithATinyLimit) {
  constexpr std::size_t kBlocks = 6, kPieces = 40;
  OrderedPieceQueue queue(8);  // two pieces of 4 bytes
  std::vector<std::unique_ptr<platform::Thread>> producers;
  // Later blocks start first, so they fill the queue before block 0 comes.
  for (std::size_t b = kBlocks; b-- > 0;) {
    producers.push_back(std::make_unique<platform::Thread>([&queue, b] {
      for (std::uint8_t p = 0; p < kPieces; ++p) ASSERT_TRUE(queue.Push(b, {static_cast<std::uint8_t>(b), p, 0, 0}));
      queue.Finish(b);
    }));
  }
  std::vector<std::pair<std::size_t, std::uint8_t>> seen;
  for (std::size_t done = 0; done < kBlocks;) {
    auto item = queue.Next();
    switch (item.kind) {
      case OrderedPieceQueue::Item::Kind::Piece:
        EXPECT_EQ(item.piece[0], item.block);
        seen.emplace_back(item.block, item.piece[1]);
        break;
      case OrderedPieceQueue::Item::Kind::BlockDone:
        EXPECT_EQ(item.block, done++);
        break;
      default:
        ADD_FAILURE() << "unexpected item";
        queue.Stop();
        done = kBlocks;
    }
  }
  for (auto& p : producers) p->Join();
  ASSERT_EQ(seen.size(), kBlocks * kPieces);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::make_pair(i / kPieces, std::uint8_t(i % kPieces)));
}

TEST(OrderedPieceQueue, FailedBlockDropsItsPiecesAndTheTurnGoesOn) {
  OrderedPieceQueue queue(64);
  ASSERT_TRUE(queue.Push(0, {1, 2}));
  ASSERT_TRUE(queue.Push(1, {3}));
  ASSERT_TRUE(queue.Push(1, {4}));
  ASSERT_TRUE(queue.Push(2, {5}));
  queue.Finish(2);
  // Block 2 lies within two blocks of the turn only once block 0 is passed.
  bool within = false;
  platform::Thread waiting([&] { within = queue.WaitForTurnWithin(2, 2); });
  EXPECT_EQ(queue.Next().kind, OrderedPieceQueue::Item::Kind::Piece);
  queue.Fail(0);  // after a piece was taken
  queue.Fail(1);  // before any was
  using Kind = OrderedPieceQueue::Item::Kind;
  std::vector<std::pair<Kind, std::size_t>> items;
  for (int i = 0; i < 4; ++i) {
    const auto item = queue.Next();
    items.emplace_back(item.kind, item.kind == Kind::Piece ? item.piece[0] : item.block);
  }
  waiting.Join();
  EXPECT_TRUE(within);
  const std::vector<std::pair<Kind, std::size_t>> expected = {
      {Kind::BlockFailed, 0}, {Kind::BlockFailed, 1}, {Kind::Piece, 5}, {Kind::BlockDone, 2}};
  EXPECT_EQ(items, expected);
}

TEST(OrderedPieceQueue, StopReleasesWaitingProducersAndTheWriter) {
  OrderedPieceQueue queue(1);
  ASSERT_TRUE(queue.Push(1, {1}));
  bool pushed = true;
  platform::Thread waiting([&] { pushed = queue.Push(2, {2}); });  // full: waits
  queue.Stop();
  waiting.Join();
  EXPECT_FALSE(pushed);
  EXPECT_EQ(queue.Next().kind, OrderedPieceQueue::Item::Kind::Stopped);
}

TEST(ParallelBzip2, SameBytesAsTheSequentialReaderWithAnyThreadCount) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Compress(c.data, c.level);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      Bzip2Route route{};
      const Outcome got = Decode(stream, threads, &route, threads == 3 ? 65536 : 4u << 20);
      EXPECT_FALSE(got.error);
      EXPECT_TRUE(got.bytes == c.data);
      EXPECT_EQ(got.restarts, 0);
      const bool split = c.blocks > 0;  // block by block whenever there is a block
      EXPECT_EQ(route, split ? Bzip2Route::Parallel : Bzip2Route::Sequential);
    }
  }
}

// A middle block's position in the stream, in bytes.
std::size_t MiddleBlockByte(const Bytes& stream) {
  const Blocks blocks = FindBlocks(stream);
  EXPECT_GE(blocks.bits.size(), 3u);
  return static_cast<std::size_t>(blocks.bits[blocks.bits.size() / 2] / 8);
}

TEST(ParallelBzip2, AnythingAmissGivesTheSequentialReadersBytesAndError) {
  const Bytes data = Varied(1000000, 11);
  const Bytes stream = Compress(data, 1);
  const std::size_t middle = MiddleBlockByte(stream);
  const auto outline = OutlineBzip2Stream(stream);
  ASSERT_TRUE(outline);
  const std::size_t endByte = static_cast<std::size_t>(outline->endBit / 8);

  struct Damage {
    const char* name;
    Bytes stream;
    bool restarts;  // found only after every block was written
  };
  std::vector<Damage> cases;
  auto with = [&](const char* name, bool restarts, auto change) {
    Bytes s = stream;
    change(s);
    cases.push_back({name, std::move(s), restarts});
  };
  with("block magic planted in a middle block's data", false, [&](Bytes& s) {
    const std::uint8_t magic[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
    std::copy(std::begin(magic), std::end(magic), s.begin() + static_cast<std::ptrdiff_t>(middle + 5000));
  });
  with("end marker planted in a middle block's data", false, [&](Bytes& s) {
    const std::uint8_t magic[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
    std::copy(std::begin(magic), std::end(magic), s.begin() + static_cast<std::ptrdiff_t>(middle + 5000));
  });
  with("flipped bit in a middle block's data", false, [&](Bytes& s) { s[middle + 20000] ^= 0x10; });
  with("flipped bit in a middle block's CRC", false, [&](Bytes& s) { s[middle + 8] ^= 0x01; });
  with("flipped bit in the combined CRC", true, [&](Bytes& s) { s[endByte + 7] ^= 0x04; });
  with("cut short in a middle block", false, [&](Bytes& s) { s.resize(middle + 1000); });
  with("cut short in the end marker", false, [&](Bytes& s) { s.resize(s.size() - 3); });
  with("one byte behind the stream", false, [&](Bytes& s) { s.push_back(0); });
  with("a whole second stream behind it", false, [&](Bytes& s) {
    const Bytes more = Compress(Varied(200000), 1);
    s.insert(s.end(), more.begin(), more.end());
  });
  with("header's block size 1 raised to 9", false, [&](Bytes& s) { s[3] = '9'; });

  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    const Outcome expected = Sequential(d.stream);
    for (unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(threads);
      const Outcome got = Decode(d.stream, threads);
      EXPECT_EQ(got.error, expected.error);
      EXPECT_EQ(got.bytes.size(), expected.bytes.size());
      EXPECT_TRUE(got.bytes == expected.bytes);
      if (d.restarts) { EXPECT_EQ(got.restarts, 1); }
    }
  }
}

// A sink whose writes fail after a while, as a full disk does.
class FailingSink : public DecodedSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override {
    if ((written += bytes.size()) > 300000) throw std::runtime_error("disk full");
  }
  void Restart() override { ADD_FAILURE() << "no restart expected"; }
  std::size_t written = 0;
};

TEST(ParallelBzip2, SinkErrorsPassWithTheWorkersStopped) {
  const Bytes stream = Compress(Varied(1000000), 1);
  FailingSink sink;
  Bzip2DecodeSettings settings;
  settings.threads = 4;
  EXPECT_THROW(DecodeBzip2Stream(stream, sink, settings), std::runtime_error);
}


// Runs of streams, one per file: each file opened in turn, its bytes and the
// first error those of the sequential reader file by file.

// A stream of `size` bytes drawn from bytes whose used-bytes bitmaps (16 bits
// for each range of 16 byte values in use, written into every block's
// header) spell the block magic: the block finder sees a magic inside each
// block, so block-wise decoding fails, while the stream itself is sound.
Bytes MagicInItsBitmap(std::size_t size) {
  // 0x3141, 0x5926, 0x5359 as the bitmaps of the ranges 0x00, 0x10 and 0x20,
  // the first byte of each range the bitmap's highest bit.
  std::vector<std::uint8_t> used;
  const std::uint16_t words[] = {0x3141, 0x5926, 0x5359};
  for (unsigned range = 0; range < 3; ++range)
    for (unsigned j = 0; j < 16; ++j)
      if (words[range] & (0x8000u >> j)) used.push_back(static_cast<std::uint8_t>(range * 16 + j));
  // No byte repeats the one before it: runs of four would add their
  // lengths' bytes to the block's bytes in use.
  Bytes d(size);
  std::uint32_t x = 99;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    d[i] = used[(x >> 16) % used.size()];
    if (i > 0 && d[i] == d[i - 1]) d[i] = used[((x >> 16) + 1) % used.size()];
  }
  return d;
}

// What a run gave, file by file in the order they were opened.
struct RunOutcome {
  std::vector<Bytes> files;
  std::optional<std::string> error;
  Bzip2RunSummary summary;
};

// Records each file's bytes; the file being written is the last one.
class RecordingOpener : public DecodedSinkOpener {
 public:
  explicit RecordingOpener(RunOutcome& outcome) : outcome_(outcome) {}
  std::unique_ptr<DecodedSink> Open(std::size_t index) override {
    EXPECT_EQ(index, outcome_.files.size());  // in order, each once
    outcome_.files.emplace_back();
    return std::make_unique<FileSink>(outcome_.files.back());
  }

 private:
  class FileSink : public DecodedSink {
   public:
    explicit FileSink(Bytes& bytes) : bytes_(bytes) {}
    void Write(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void Restart() override { bytes_.clear(); }

   private:
    Bytes& bytes_;
  };
  RunOutcome& outcome_;
};

RunOutcome DecodeRun(const std::vector<Bytes>& streams, const Bzip2DecodeSettings& settings) {
  RunOutcome outcome;
  std::vector<std::span<const std::uint8_t>> inputs(streams.begin(), streams.end());
  RecordingOpener opener(outcome);
  try {
    outcome.summary = DecodeBzip2Run(inputs, opener, settings);
  } catch (const PackageError& e) {
    outcome.error = e.what();
  }
  return outcome;
}

// The sequential reader file after file, up to the first error.
RunOutcome SequentialRun(const std::vector<Bytes>& streams) {
  RunOutcome outcome;
  for (const Bytes& stream : streams) {
    const Outcome one = Sequential(stream);
    outcome.files.push_back(one.bytes);
    if (one.error) {
      outcome.error = one.error;
      break;
    }
  }
  return outcome;
}

// Small files of mixed kinds: streams of one or a few blocks at levels 1 and
// 9, empty files, a stream without blocks, some cut short (decoded as a
// whole), and streams whose block-wise decoding fails while they are sound.
std::vector<Bytes> MixedSmallStreams(std::size_t count) {
  std::vector<Bytes> streams;
  for (std::size_t i = 0; i < count; ++i) {
    switch (i % 8) {
      case 0: streams.push_back(Compress(Varied(1000 + i * 997 % 120000, static_cast<std::uint32_t>(i)), 9)); break;
      case 1: streams.push_back(Compress(Varied(20000 + i * 7919 % 230000, static_cast<std::uint32_t>(i)), 1)); break;
      case 2: streams.push_back({}); break;
      case 3: streams.push_back(Compress({}, 9)); break;
      case 4: {
        Bytes cut = Compress(Varied(150000, static_cast<std::uint32_t>(i)), 1);
        cut.resize(cut.size() - 500);
        streams.push_back(std::move(cut));
        break;
      }
      case 5: streams.push_back(Compress(MagicInItsBitmap(5000 + i * 101 % 250000), 1)); break;
      case 6:
        streams.push_back(i == 6 ? Compress(Runs(1500000), 9) : Compress(Varied(210000 + i * 1000, static_cast<std::uint32_t>(i)), 2));
        break;
      default: streams.push_back(Compress(Varied(400, static_cast<std::uint32_t>(i)), 5)); break;
    }
  }
  return streams;
}

std::vector<Bzip2DecodeSettings> RunSettings() {
  return {
      {.threads = 1},
      {.threads = 2},
      {.threads = 3, .pieceSize = 4096, .queueLimit = 16384, .blocksAhead = 2},
      {.threads = 8, .pieceSize = 65536, .queueLimit = 1u << 20, .blocksAhead = 5},
  };
}

TEST(Bzip2Run, MagicInABitmapFailsBlockWiseButNotAsAWhole) {
  const Bytes data = MagicInItsBitmap(250000);
  const Bytes stream = Compress(data, 1);
  EXPECT_GT(FindBlocks(stream).bits.size(), 3u);  // more magics than the 3 real blocks
  Bzip2Route route{};
  const Outcome got = Decode(stream, 4, &route);
  EXPECT_FALSE(got.error);
  EXPECT_TRUE(got.bytes == data);
  EXPECT_EQ(route, Bzip2Route::SequentialAfterParallel);
}

TEST(Bzip2Run, EveryFileAsTheSequentialReaderGivesIt) {
  struct RunCase {
    const char* name;
    std::vector<Bytes> streams;
    std::size_t opened;  // files opened: up to the first that fails
  };
  const std::vector<Bytes> mixed = MixedSmallStreams(80);
  std::vector<RunCase> cases;
  cases.push_back({"mixed small files", mixed, 80});
  const std::vector<Bytes> first40(mixed.begin(), mixed.begin() + 40);
  cases.push_back({"a damaged file among them", first40, 18});
  cases.back().streams[17][cases.back().streams[17].size() / 2] ^= 0x10;  // a two-block stream's data
  cases.push_back({"a file whose combined CRC is wrong", first40, 26});
  cases.back().streams[25][cases.back().streams[25].size() - 2] ^= 0x01;  // a three-block stream's
  cases.push_back({"a file with a byte behind its stream", first40, 10});
  cases.back().streams[9].push_back(0);
  cases.push_back({"no files", {}, 0});

  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome expected = SequentialRun(c.streams);
    ASSERT_EQ(expected.files.size(), c.opened);
    for (const Bzip2DecodeSettings& settings : RunSettings()) {
      SCOPED_TRACE(settings.threads);
      const RunOutcome got = DecodeRun(c.streams, settings);
      EXPECT_EQ(got.error, expected.error);
      ASSERT_EQ(got.files.size(), expected.files.size());  // none opened behind the first error
      for (std::size_t i = 0; i < got.files.size(); ++i) EXPECT_TRUE(got.files[i] == expected.files[i]) << "file " << i;
      if (!expected.error) {
        EXPECT_EQ(got.summary.sequential + got.summary.parallel + got.summary.sequentialAfterParallel,
                  c.streams.size());
        EXPECT_EQ(got.summary.sequentialAfterParallel, c.streams.size() / 8 + (c.streams.size() % 8 > 5));
      }
    }
  }
}

// Writes slowly: the workers meanwhile decode the files behind ahead, as far
// as the queue lets them.
class SlowOpener : public DecodedSinkOpener {
 public:
  std::unique_ptr<DecodedSink> Open(std::size_t) override { return std::make_unique<SlowSink>(); }

 private:
  class SlowSink : public DecodedSink {
   public:
    void Write(std::span<const std::uint8_t>) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    void Restart() override {}
  };
};

TEST(Bzip2Run, FilesAheadOfTheWriterStayWithinTheQueueLimit) {
  std::vector<Bytes> streams;
  for (std::uint32_t i = 0; i < 60; ++i) streams.push_back(Compress(Varied(30000 + i * 250, i), 1));
  for (const Bzip2DecodeSettings& settings :
       {Bzip2DecodeSettings{.threads = 4, .pieceSize = 8192, .queueLimit = 65536, .blocksAhead = 64},
        Bzip2DecodeSettings{.threads = 4, .pieceSize = 8192, .queueLimit = 1u << 20, .blocksAhead = 3}}) {
    SlowOpener opener;
    std::vector<std::span<const std::uint8_t>> inputs(streams.begin(), streams.end());
    const Bzip2RunSummary summary = DecodeBzip2Run(inputs, opener, settings);
    EXPECT_EQ(summary.parallel, streams.size());
    // Pieces count with their whole buffers: the last piece of each block
    // weighs a full piece.
    EXPECT_LE(summary.peakQueuedBytes, 2 * (settings.queueLimit + settings.pieceSize));
    // At most blocksAhead blocks (of up to 6 pieces each) from the one
    // being written on.
    EXPECT_LE(summary.peakQueuedBytes, settings.blocksAhead * 6 * settings.pieceSize);
    // While a file was written, the workers went on into the next ones: more
    // than one block's pieces were queued at once.
    EXPECT_GT(summary.peakQueuedBytes, 6 * settings.pieceSize);
  }
}

class FailingOpener : public DecodedSinkOpener {
 public:
  explicit FailingOpener(std::size_t failAt) : failAt_(failAt) {}
  std::unique_ptr<DecodedSink> Open(std::size_t index) override {
    opened.push_back(index);
    if (index == failAt_) throw std::runtime_error("cannot create");
    return std::make_unique<FailingSink>();
  }
  std::vector<std::size_t> opened;

 private:
  const std::size_t failAt_;
};

TEST(Bzip2Run, OpenerAndSinkErrorsEndTheRunWithTheWorkersStopped) {
  std::vector<Bytes> streams;
  for (std::uint32_t i = 0; i < 30; ++i) streams.push_back(Compress(Varied(50000, i), 1));
  std::vector<std::span<const std::uint8_t>> inputs(streams.begin(), streams.end());
  Bzip2DecodeSettings settings{.threads = 4};
  FailingOpener cannotCreate(12);
  EXPECT_THROW(DecodeBzip2Run(inputs, cannotCreate, settings), std::runtime_error);
  EXPECT_EQ(cannotCreate.opened.size(), 13u);
  // FailingSink fails once 300000 bytes went into one file.
  streams[7] = Compress(Varied(1000000, 7), 1);
  inputs.assign(streams.begin(), streams.end());
  FailingOpener diskFull(1000);
  EXPECT_THROW(DecodeBzip2Run(inputs, diskFull, settings), std::runtime_error);
  EXPECT_EQ(diskFull.opened.size(), 8u);
}

// The streams read from sources a small window at a time: by the block
// search and by the threads (a window smaller than a block, or a few
// blocks), and by the sequential reader (a window of a few bytes). The files,
// the error and the way each stream was decoded are those of whole streams
// in memory.
TEST(Bzip2Run, StreamsReadInWindowsGiveTheSameFilesErrorsAndRoutes) {
  std::vector<Bytes> streams = MixedSmallStreams(40);
  streams.push_back(Compress(Varied(2500000, 3), 9));
  std::vector<std::vector<Bytes>> cases = {streams, streams};
  cases[1][17][cases[1][17].size() / 2] ^= 0x10;  // a damaged file among them
  const std::vector<Bzip2DecodeSettings> windowed = {
      {.threads = 0, .windowSize = 7},
      {.threads = 2, .windowSize = 100},
      {.threads = 3, .pieceSize = 4096, .queueLimit = 16384, .blocksAhead = 2, .windowSize = 5000},
      {.threads = 2, .windowSize = 300000},
  };
  for (const std::vector<Bytes>& c : cases) {
    const RunOutcome expected = SequentialRun(c);
    for (const Bzip2DecodeSettings& settings : windowed) {
      SCOPED_TRACE(testing::Message() << settings.threads << " threads, window " << settings.windowSize);
      const RunOutcome got = DecodeRun(c, settings);
      EXPECT_EQ(got.error, expected.error);
      ASSERT_EQ(got.files.size(), expected.files.size());
      for (std::size_t i = 0; i < got.files.size(); ++i) EXPECT_TRUE(got.files[i] == expected.files[i]) << "file " << i;
      if (settings.threads == 0 || expected.error) continue;
      Bzip2DecodeSettings whole = settings;
      whole.windowSize = std::size_t{64} << 20;
      const RunOutcome inMemory = DecodeRun(c, whole);
      EXPECT_EQ(got.summary.parallel, inMemory.summary.parallel);
      EXPECT_EQ(got.summary.sequentialAfterParallel, inMemory.summary.sequentialAfterParallel);
    }
  }
}

// A medium that goes away: reads from `failFrom` on raise MediumGone.
struct MediumGone : std::runtime_error {
  MediumGone() : std::runtime_error("the medium went away") {}
};

class FailingSource : public ByteSource {
 public:
  FailingSource(const Bytes& bytes, std::uint64_t failFrom) : bytes_(bytes), failFrom_(failFrom) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset + out.size() > failFrom_) throw MediumGone();
    SpanSource(bytes_).ReadAt(offset, out);
  }

 private:
  const Bytes& bytes_;
  const std::uint64_t failFrom_;
};

// Wherever the read fails, and whichever thread meets it first, the run
// ends with the source's own error once the workers have stopped; the files
// ahead of the failing one are whole.
TEST(Bzip2Run, AReadErrorOfASourceEndsTheRunWithThatError) {
  const Bytes first = Compress(Varied(300000, 1), 9);
  const Bytes second = Compress(Varied(2500000, 2), 9);  // three blocks
  const Bytes expectedFirst = Sequential(first).bytes;
  for (const std::uint64_t failFrom : {std::uint64_t{0}, std::uint64_t{40}, second.size() / 2, second.size() - 3}) {
    for (const Bzip2DecodeSettings& settings : RunSettings()) {
      SCOPED_TRACE(testing::Message() << "fails from " << failFrom << ", " << settings.threads << " threads");
      const SpanSource sound(first);
      const FailingSource failing(second, failFrom);
      const std::vector<const ByteSource*> inputs = {&sound, &failing};
      RunOutcome outcome;
      RecordingOpener opener(outcome);
      EXPECT_THROW(DecodeBzip2Run(std::span<const ByteSource* const>(inputs), opener, settings), MediumGone);
      if (!outcome.files.empty()) { EXPECT_TRUE(outcome.files[0] == expectedFirst); }
      EXPECT_LE(outcome.files.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace setup::package
