// Block-wise decoding of bzip2 streams on worker threads: the blocks are
// found one after another by their magics, stream after stream of a run,
// each is decoded by the fast block decoder on a worker thread (or, when that
// one refuses it, wrapped into a single-block stream and decoded by libbz2),
// and the calling thread writes the decoded pieces in block order, stream by
// stream. Any doubt about a stream's structure gives way to decoding that
// stream as a whole.
#include "package/parallel_bzip2.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "package/bzip2_block_decoder.h"
#include "package/bzip2_blocks.h"
#include "package/bzip2_reader.h"
#include "package/ordered_piece_queue.h"
#include "platform/threads.h"

namespace setup::package {
namespace {

constexpr unsigned kMaxThreads = 8;
constexpr std::uint64_t kBlockHeadBits = 48 + 32;  // a block's magic and CRC
// The furthest a block's next magic is looked for, from the block's start.
// A block of a sound stream is far shorter (about 2.3 MB at the most); a
// longer one is decoded with its stream as a whole.
constexpr std::uint64_t kMaxBlockBits = std::uint64_t{4 << 20} * 8;
// Bytes read behind a block's end with it, so that the decoders see the same
// bits there as in the whole stream.
constexpr std::uint64_t kBlockSlackBytes = 16;

void DecodeAsAWhole(const ByteSource& input, DecodedSink& sink, std::size_t window) {
  if (input.Size() == 0) return;
  std::vector<std::uint8_t> buffer(Bzip2Reader::kRequestSize);
  Bzip2Reader reader(input, window);
  while (const std::size_t got = reader.Read(buffer)) sink.Write(std::span<const std::uint8_t>(buffer).first(got));
}

// libbz2's allocations of one worker, kept between its blocks: a decoder
// asks for the same few sizes for every block of a stream.
class DecoderMemory {
 public:
  DecoderMemory() = default;
  DecoderMemory(const DecoderMemory&) = delete;
  DecoderMemory& operator=(const DecoderMemory&) = delete;
  ~DecoderMemory() {
    for (auto& [pointer, size] : spare_) std::free(pointer);
  }
  // Frees the allocations kept for the next block.
  void Trim() {
    for (auto& [pointer, size] : spare_) std::free(pointer);
    spare_.clear();
  }
  void Attach(bz_stream& bz) {
    bz.bzalloc = &Allocate;
    bz.bzfree = &Release;
    bz.opaque = this;
  }

 private:
  static void* Allocate(void* opaque, int items, int size) {
    auto* self = static_cast<DecoderMemory*>(opaque);
    const std::size_t bytes = static_cast<std::size_t>(items) * static_cast<std::size_t>(size);
    for (auto it = self->spare_.begin(); it != self->spare_.end(); ++it) {
      if (it->second == bytes) {
        void* pointer = it->first;
        self->spare_.erase(it);
        self->sizes_.emplace_back(pointer, bytes);
        return pointer;
      }
    }
    void* pointer = std::malloc(bytes);
    if (pointer) self->sizes_.emplace_back(pointer, bytes);
    return pointer;
  }
  static void Release(void* opaque, void* pointer) {
    auto* self = static_cast<DecoderMemory*>(opaque);
    for (auto it = self->sizes_.begin(); it != self->sizes_.end(); ++it) {
      if (it->first == pointer) {
        self->spare_.push_back(*it);
        self->sizes_.erase(it);
        return;
      }
    }
    std::free(pointer);
  }
  std::vector<std::pair<void*, std::size_t>> sizes_;  // handed out
  std::vector<std::pair<void*, std::size_t>> spare_;  // given back, kept for the next block
};

// Hands a fast-decoded block's pieces to the queue.
class QueueSink : public BlockPieceSink {
 public:
  QueueSink(OrderedPieceQueue& queue, std::size_t block, std::size_t pieceSize)
      : queue_(queue), block_(block), pieceSize_(pieceSize) {}
  std::vector<std::uint8_t> TakeBuffer() override { return queue_.TakeBuffer(pieceSize_); }
  bool Put(std::vector<std::uint8_t> piece) override { return queue_.Push(block_, std::move(piece)); }

 private:
  OrderedPieceQueue& queue_;
  const std::size_t block_;
  const std::size_t pieceSize_;
};

// One block to decode: its number in the run, its stream and its bits there.
struct BlockJob {
  std::size_t number = 0;    // counted over all the run's streams
  std::size_t stream = 0;
  char level = '9';          // the stream's block-size digit
  std::uint64_t bit = 0;     // the block magic's first bit
  std::uint64_t endBit = 0;  // the next magic's first bit
  bool unsound = false;      // no next magic where one must be: the stream's
                             // block-wise decoding fails at this block
};

// What the writer learns of a block taken up: its stream, its stored CRC,
// and whether it is the last block the workers take of that stream.
struct BlockRecord {
  std::size_t stream = 0;
  std::uint32_t crc = 0;
  bool last = false;
};

// The outline of a stream: its ends alone are read. The header lies in the
// first 10 bytes and the end marker with its CRC and padding in the last
// 12, so a longer stream is looked at through its first and last 16 bytes
// put together, and the end marker's position moved back into place.
std::optional<Bzip2Outline> OutlineOf(const ByteSource& input) {
  constexpr std::size_t kEnd = 16;
  const std::uint64_t size = input.Size();
  if (size <= 4 * kEnd) return OutlineBzip2Stream(ReadRange(input, 0, static_cast<std::size_t>(size)));
  std::vector<std::uint8_t> ends(2 * kEnd);
  input.ReadAt(0, std::span(ends).first(kEnd));
  input.ReadAt(size - kEnd, std::span(ends).last(kEnd));
  std::optional<Bzip2Outline> outline = OutlineBzip2Stream(ends);
  if (outline) outline->endBit += (size - 2 * kEnd) * 8;
  return outline;
}

// The outline of a stream worth decoding block by block: its ends look
// sound and it has at least one block.
std::optional<Bzip2Outline> WorthDecodingBlockWise(const ByteSource& input) {
  const std::optional<Bzip2Outline> outline = OutlineOf(input);
  if (!outline || outline->endBit == 32) return std::nullopt;
  return outline;
}

// The stored CRC of the block whose magic starts at `blockBit` of `input`.
std::uint32_t BlockCrcIn(const ByteSource& input, std::uint64_t blockBit) {
  const std::uint64_t first = blockBit / 8;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(input.Size() - std::min(first, input.Size()), 16));
  const std::vector<std::uint8_t> bytes = ReadRange(input, first, count);
  return BlockCrcAt(bytes, blockBit - first * 8);
}

// A run of streams decoded by one set of workers: the workers take the
// blocks of the streams worth decoding block-wise one after another, across
// the streams' borders, and the calling thread writes them stream by stream
// in order. A stream whose block-wise decoding fails (a block that does not
// decode, a magic out of place, a combined CRC that does not match) is
// decoded as a whole by the writer when its turn comes, and what the workers
// still deliver of it is dropped; the workers meanwhile go on with the
// streams behind it.
class RunDecoding {
 public:
  RunDecoding(std::span<const ByteSource* const> inputs, const Bzip2DecodeSettings& settings)
      : inputs_(inputs), settings_(settings), queue_(settings.queueLimit) {
    ScanFrom(0);
  }

  Bzip2RunSummary Run(DecodedSinkOpener& opener) {
    std::vector<std::unique_ptr<platform::Thread>> workers;
    struct StopAndJoin {  // also when a sink or the opener raises
      RunDecoding& decoding;
      std::vector<std::unique_ptr<platform::Thread>>& workers;
      ~StopAndJoin() {
        decoding.StopAll();
        workers.clear();
      }
    } stopAndJoin{*this, workers};
    // Workers only when some stream is worth them.
    if (scan_ < inputs_.size()) {
      try {
        for (unsigned i = 0; i < settings_.threads; ++i)
          workers.push_back(std::make_unique<platform::Thread>([this] { Work(); }));
      } catch (const std::exception&) {
        // Fewer threads than asked for; with none at all, all as a whole.
      }
    }
    bool blockWise = !workers.empty();

    Bzip2RunSummary summary;
    std::unique_ptr<DecodedSink> sink;
    for (std::size_t index = 0; index < inputs_.size(); ++index) {
      sink.reset();  // the previous stream's sink is gone before the next opens
      sink = opener.Open(index);
      const ByteSource& input = *inputs_[index];
      const std::optional<Bzip2Outline> outline = blockWise ? WorthDecodingBlockWise(input) : std::nullopt;
      if (!outline) {
        DecodeAsAWhole(input, *sink, settings_.windowSize);
        ++summary.sequential;
        continue;
      }
      bool wrote = false;
      const BlocksEnd end = WriteBlocks(index, *outline, *sink, wrote);
      if (end == BlocksEnd::Done) {
        ++summary.parallel;
        continue;
      }
      if (wrote) sink->Restart();
      DecodeAsAWhole(input, *sink, settings_.windowSize);
      ++summary.sequentialAfterParallel;
      if (end == BlocksEnd::Stopped || (end == BlocksEnd::FailedBeforeLast && !SkipRestOfStream(index))) {
        StopAll();
        blockWise = false;  // the streams behind are decoded as a whole
      }
    }
    summary.peakQueuedBytes = queue_.PeakBytes();
    return summary;
  }

 private:
  // How the writer's turn at a stream's blocks ended.
  enum class BlocksEnd {
    Done,              // every block written, the combined CRC matched
    Failed,            // the stream's last block taken was written or failed
    FailedBeforeLast,  // a block failed; more of the stream's blocks follow
    Stopped,           // the workers stopped
  };

  // Writes the blocks of stream `index` as they come; `wrote` tells whether
  // the sink got anything.
  BlocksEnd WriteBlocks(std::size_t index, const Bzip2Outline& outline, DecodedSink& sink, bool& wrote) {
    std::uint32_t combined = 0;
    for (;;) {
      OrderedPieceQueue::Item item = queue_.Next();
      switch (item.kind) {
        case OrderedPieceQueue::Item::Kind::Piece:
          wrote = true;
          sink.Write(item.piece);
          queue_.GiveBack(std::move(item.piece));
          break;
        case OrderedPieceQueue::Item::Kind::BlockDone: {
          const std::optional<BlockRecord> record = TakeRecord(item.block, index);
          if (!record) return BlocksEnd::Stopped;
          combined = CombineBlockCrc(combined, record->crc);
          if (record->last) return combined == outline.combinedCrc ? BlocksEnd::Done : BlocksEnd::Failed;
          break;
        }
        case OrderedPieceQueue::Item::Kind::BlockFailed: {
          const std::optional<BlockRecord> record = TakeRecord(item.block, index);
          if (!record) return BlocksEnd::Stopped;
          return record->last ? BlocksEnd::Failed : BlocksEnd::FailedBeforeLast;
        }
        case OrderedPieceQueue::Item::Kind::Stopped:
          return BlocksEnd::Stopped;
      }
    }
  }

  // Drops what the workers still deliver of stream `index`, up to its last
  // block taken; false when the workers stopped.
  bool SkipRestOfStream(std::size_t index) {
    for (;;) {
      OrderedPieceQueue::Item item = queue_.Next();
      switch (item.kind) {
        case OrderedPieceQueue::Item::Kind::Piece:
          queue_.GiveBack(std::move(item.piece));
          break;
        case OrderedPieceQueue::Item::Kind::BlockDone:
        case OrderedPieceQueue::Item::Kind::BlockFailed: {
          const std::optional<BlockRecord> record = TakeRecord(item.block, index);
          if (!record) return false;
          if (record->last) return true;
          break;
        }
        case OrderedPieceQueue::Item::Kind::Stopped:
          return false;
      }
    }
  }

  // The record of block `number`, which the writer has just passed; the
  // block must belong to stream `index`. Nothing when the bookkeeping does
  // not add up, which never happens while the blocks come in order: the run
  // then gives up the workers rather than write a block to the wrong stream.
  std::optional<BlockRecord> TakeRecord(std::size_t number, std::size_t index) {
    std::lock_guard lock(jobsMutex_);
    if (records_.empty() || number != firstRecord_ || records_.front().stream != index) return std::nullopt;
    const BlockRecord record = records_.front();
    records_.pop_front();
    ++firstRecord_;
    return record;
  }

  // Hands out no further blocks and ends every wait.
  void StopAll() {
    std::lock_guard lock(jobsMutex_);
    stopped_ = true;
    queue_.Stop();
  }

  // Moves the workers on to the first stream from `index` on that is worth
  // decoding block-wise (or past the last). With the jobs lock held.
  void ScanFrom(std::size_t index) {
    for (; index < inputs_.size(); ++index) {
      if (const std::optional<Bzip2Outline> outline = WorthDecodingBlockWise(*inputs_[index])) {
        scan_ = index;
        scanOutline_ = *outline;
        nextBit_ = 32;  // the first block follows the header
        windowStart_ = 0;
        window_.clear();
        return;
      }
    }
    scan_ = inputs_.size();
  }

  // The next block to decode, found behind the last one; nothing when all
  // are taken or the workers stopped. Waits while the writer lags
  // `blocksAhead` blocks behind.
  std::optional<BlockJob> TakeJob() {
    for (;;) {
      std::size_t number = 0;
      {
        std::lock_guard lock(jobsMutex_);
        if (stopped_ || scan_ == inputs_.size()) return std::nullopt;
        number = nextNumber_;
      }
      if (!queue_.WaitForTurnWithin(number, std::max<std::size_t>(settings_.blocksAhead, 1))) return std::nullopt;
      std::lock_guard lock(jobsMutex_);
      if (stopped_ || scan_ == inputs_.size()) return std::nullopt;
      if (nextNumber_ != number) continue;  // another worker took it meanwhile
      BlockJob job{number, scan_, scanOutline_.level, nextBit_, 0, false};
      const std::uint32_t crc = BlockCrcIn(*inputs_[scan_], nextBit_);
      const std::optional<Bzip2Mark> next = FindMark(nextBit_ + 48, nextBit_ + kMaxBlockBits);
      // A magic inside the data, or no end where the outline has it.
      job.unsound = !next || next->bit < nextBit_ + kBlockHeadBits || (next->end && next->bit != scanOutline_.endBit);
      if (!job.unsound) job.endBit = next->bit;
      const bool last = job.unsound || next->end;
      records_.push_back({scan_, crc, last});
      ++nextNumber_;
      if (last) {
        ScanFrom(scan_ + 1);
      } else {
        nextBit_ = next->bit;
      }
      return job;
    }
  }

  // A block of `stream` failed: the workers take no further blocks of it
  // (the last one taken becomes its last) and go on with the next stream.
  void StreamFailed(std::size_t stream) {
    std::lock_guard lock(jobsMutex_);
    if (scan_ != stream || records_.empty()) return;  // all its blocks are taken; the last is marked
    records_.back().last = true;  // the newest record belongs to the stream being scanned
    ScanFrom(stream + 1);
  }

  // The next block magic or end marker of the stream being scanned whose
  // first bit lies from `from` up to `limit`; nothing when there is none.
  // The stream is read a window at a time; consecutive windows overlap by 8
  // bytes, so that a magic across a window's end is found in the next one.
  // With the jobs lock held.
  std::optional<Bzip2Mark> FindMark(std::uint64_t from, std::uint64_t limit) {
    const ByteSource& input = *inputs_[scan_];
    const std::uint64_t size = input.Size();
    const std::size_t windowSize = std::max<std::size_t>(settings_.windowSize, 64);
    while (from <= limit && from / 8 < size) {
      const std::uint64_t first = from / 8;
      const std::uint64_t windowEnd = windowStart_ + window_.size();
      if (first < windowStart_ || (first + 16 > windowEnd && windowEnd < size)) {
        window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - first, windowSize)));
        input.ReadAt(first, window_);
        windowStart_ = first;
      }
      if (const std::optional<Bzip2Mark> mark = FindBzip2Mark(window_, from - windowStart_ * 8)) {
        const std::uint64_t bit = windowStart_ * 8 + mark->bit;
        if (bit > limit) return std::nullopt;
        return Bzip2Mark{bit, mark->end};
      }
      const std::uint64_t end = windowStart_ + window_.size();
      if (end >= size) return std::nullopt;
      from = std::max(from, (end - 8) * 8);
    }
    return std::nullopt;
  }

  void Work() {
    try {
      DecoderMemory memory;
      std::vector<std::uint8_t> stream;
      std::vector<std::uint8_t> block;
      Bzip2BlockDecoder fast;
      while (const std::optional<BlockJob> job = TakeJob()) {
        if (!job->unsound && DecodeJob(*job, fast, block, stream, memory)) {
          queue_.Finish(job->number);
        } else {
          StreamFailed(job->stream);  // before the writer can learn of the failure
          queue_.Fail(job->number);
        }
      }
    } catch (...) {
      StopAll();  // out of memory and the like: the rest as a whole
    }
  }

  // Decodes one block into the queue; false when it failed. The block's
  // bytes (and a few behind it) are read into `block` first.
  bool DecodeJob(const BlockJob& job, Bzip2BlockDecoder& fast, std::vector<std::uint8_t>& block,
                 std::vector<std::uint8_t>& stream, DecoderMemory& memory) {
    const ByteSource& input = *inputs_[job.stream];
    const std::uint64_t first = job.bit / 8;
    const std::uint64_t last = std::min(input.Size(), (job.endBit + 7) / 8 + kBlockSlackBytes);
    block.resize(static_cast<std::size_t>(last - first));
    input.ReadAt(first, block);
    const std::uint64_t bit = job.bit - first * 8;
    const std::uint64_t endBit = job.endBit - first * 8;
    QueueSink pieces(queue_, job.number, settings_.pieceSize);
    switch (fast.Decode(block, job.level, bit, endBit, pieces)) {
      case BlockDecodeResult::Done:
        return true;
      case BlockDecodeResult::Failed:
        return false;
      case BlockDecodeResult::Refused:
        break;
    }
    // libbz2 has the last word on a block the fast decoder refused; only
    // one of the two holds its buffers at a time.
    fast.Release();
    MakeSingleBlockStream(block, job.level, bit, endBit, stream);
    const bool decoded = DecodeBlock(job, stream, memory);
    memory.Trim();
    std::vector<std::uint8_t>().swap(stream);
    return decoded;
  }

  // Decodes one single-block stream into pieces; false on any error from
  // libbz2 (which checks the block's CRC), on a block that ends before its
  // stream does, or when the queue was stopped.
  bool DecodeBlock(const BlockJob& job, const std::vector<std::uint8_t>& stream, DecoderMemory& memory) {
    bz_stream bz{};
    memory.Attach(bz);
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
    struct End {
      bz_stream& bz;
      ~End() { BZ2_bzDecompressEnd(&bz); }
    } end{bz};
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream.data()));
    bz.avail_in = static_cast<unsigned>(stream.size());
    std::vector<std::uint8_t> piece = queue_.TakeBuffer(settings_.pieceSize);
    std::size_t filled = 0;
    for (;;) {
      bz.next_out = reinterpret_cast<char*>(piece.data() + filled);
      bz.avail_out = static_cast<unsigned>(piece.size() - filled);
      const unsigned inBefore = bz.avail_in;
      const unsigned outBefore = bz.avail_out;
      const int rc = BZ2_bzDecompress(&bz);
      filled += outBefore - bz.avail_out;
      if (rc != BZ_OK && rc != BZ_STREAM_END) return false;
      if (rc == BZ_STREAM_END && bz.avail_in != 0) return false;
      if (filled == piece.size() || (rc == BZ_STREAM_END && filled > 0)) {
        piece.resize(filled);
        if (!queue_.Push(job.number, std::move(piece))) return false;
        piece = queue_.TakeBuffer(settings_.pieceSize);
        filled = 0;
      }
      if (rc == BZ_STREAM_END) break;
      if (inBefore == bz.avail_in && outBefore == bz.avail_out) return false;  // cut short
    }
    return true;
  }

  const std::span<const ByteSource* const> inputs_;
  const Bzip2DecodeSettings settings_;
  OrderedPieceQueue queue_;
  platform::Mutex jobsMutex_;
  // The workers' side, under jobsMutex_: the stream whose blocks they take
  // (inputs_.size() when none is left), its outline, the next block's bit
  // and the next block's number in the run.
  std::size_t scan_ = 0;
  Bzip2Outline scanOutline_;
  std::uint64_t nextBit_ = 32;
  std::size_t nextNumber_ = 0;
  // The bytes of the stream being scanned from windowStart_ on, as last read.
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  // The blocks taken and not yet passed by the writer, from number
  // firstRecord_ on; at most about blocksAhead + threads of them.
  std::deque<BlockRecord> records_;
  std::size_t firstRecord_ = 0;
  bool stopped_ = false;
};

// Hands the one stream of DecodeBzip2Stream to the caller's sink.
class SingleSinkOpener : public DecodedSinkOpener {
 public:
  explicit SingleSinkOpener(DecodedSink& sink) : sink_(sink) {}
  std::unique_ptr<DecodedSink> Open(std::size_t) override { return std::make_unique<Forward>(sink_); }

 private:
  class Forward : public DecodedSink {
   public:
    explicit Forward(DecodedSink& to) : to_(to) {}
    void Write(std::span<const std::uint8_t> bytes) override { to_.Write(bytes); }
    void Restart() override { to_.Restart(); }

   private:
    DecodedSink& to_;
  };
  DecodedSink& sink_;
};

}  // namespace

unsigned DefaultBzip2Threads() { return std::min(platform::ProcessorCount(), kMaxThreads); }

Bzip2RunSummary DecodeBzip2Run(std::span<const std::span<const std::uint8_t>> inputs, DecodedSinkOpener& opener,
                               const Bzip2DecodeSettings& settings) {
  std::vector<SpanSource> sources;
  sources.reserve(inputs.size());
  for (const auto& input : inputs) sources.emplace_back(input);
  std::vector<const ByteSource*> pointers;
  pointers.reserve(sources.size());
  for (const auto& source : sources) pointers.push_back(&source);
  return DecodeBzip2Run(std::span<const ByteSource* const>(pointers), opener, settings);
}

Bzip2RunSummary DecodeBzip2Run(std::span<const ByteSource* const> inputs, DecodedSinkOpener& opener,
                               const Bzip2DecodeSettings& settings) {
  Bzip2DecodeSettings used = settings;
  if (used.pieceSize == 0) used.threads = 0;  // no pieces to hand over: all as a whole
  return RunDecoding(inputs, used).Run(opener);
}

Bzip2Route DecodeBzip2Stream(std::span<const std::uint8_t> input, DecodedSink& sink,
                             const Bzip2DecodeSettings& settings) {
  SingleSinkOpener opener(sink);
  const Bzip2RunSummary summary = DecodeBzip2Run(std::span(&input, 1), opener, settings);
  if (summary.parallel) return Bzip2Route::Parallel;
  if (summary.sequentialAfterParallel) return Bzip2Route::SequentialAfterParallel;
  return Bzip2Route::Sequential;
}

}  // namespace setup::package
