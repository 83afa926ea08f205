// Block-wise decoding of a bzip2 stream on worker threads: the blocks are
// found one after another by their magics, each is decoded by the fast block
// decoder on a worker thread (or, when that one refuses it, wrapped into a
// single-block stream and decoded by libbz2), and the calling thread writes
// the decoded pieces in block order. Any doubt about the stream's structure
// gives way to decoding it as a whole.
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

void DecodeAsAWhole(std::span<const std::uint8_t> input, DecodedSink& sink) {
  if (input.empty()) return;
  std::vector<std::uint8_t> buffer(Bzip2Reader::kRequestSize);
  Bzip2Reader reader(input);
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

// One block to decode: its number and its bits in the input.
struct BlockJob {
  std::size_t index = 0;
  std::uint64_t bit = 0;     // the block magic's first bit
  std::uint64_t endBit = 0;  // the next magic's first bit
};

class ParallelDecoding {
 public:
  ParallelDecoding(std::span<const std::uint8_t> input, const Bzip2Outline& outline,
                   const Bzip2DecodeSettings& settings)
      : input_(input), outline_(outline), settings_(settings), queue_(settings.queueLimit) {}

  // Decodes into `sink`; false when the stream's structure did not add up,
  // with `wrote` telling whether the sink got anything. Sink errors pass.
  bool Run(DecodedSink& sink, bool& wrote) {
    std::vector<std::unique_ptr<sys::Thread>> workers;
    struct StopAndJoin {  // also when the sink raises
      ParallelDecoding& decoding;
      std::vector<std::unique_ptr<sys::Thread>>& workers;
      ~StopAndJoin() {
        decoding.StopAll();
        workers.clear();
      }
    } stopAndJoin{*this, workers};
    try {
      for (unsigned i = 0; i < settings_.threads; ++i)
        workers.push_back(std::make_unique<sys::Thread>([this] { Work(); }));
    } catch (const std::exception&) {
      if (workers.empty()) return false;  // no thread at all: decode as a whole
    }

    std::uint32_t combined = 0;
    for (;;) {
      OrderedPieceQueue::Item item = queue_.Next();
      switch (item.kind) {
        case OrderedPieceQueue::Item::Kind::Piece:
          wrote = true;
          sink.Write(item.piece);
          queue_.GiveBack(std::move(item.piece));
          break;
        case OrderedPieceQueue::Item::Kind::BlockDone:
          combined = CombineBlockCrc(combined, BlockCrcAt(input_, BlockBit(item.block)));
          break;
        case OrderedPieceQueue::Item::Kind::AllDone:
          return combined == outline_.combinedCrc;
        case OrderedPieceQueue::Item::Kind::Stopped:
          return false;
      }
    }
  }

 private:
  // Hands out no further blocks and ends every wait.
  void StopAll() {
    std::lock_guard lock(jobsMutex_);
    jobsDone_ = true;
    queue_.Stop();
  }

  std::uint64_t BlockBit(std::size_t index) {
    std::lock_guard lock(jobsMutex_);
    return blockBits_[index];
  }

  // The next block to decode, found behind the last one; nothing when there
  // is none left or the structure does not add up (then the queue stops).
  std::optional<BlockJob> TakeJob() {
    std::lock_guard lock(jobsMutex_);
    if (jobsDone_) return std::nullopt;
    const std::uint64_t bit = nextBit_;
    const std::optional<Bzip2Mark> next = FindBzip2Mark(input_, bit + 48);
    if (!next || next->bit < bit + kBlockHeadBits || (next->end && next->bit != outline_.endBit)) {
      jobsDone_ = true;
      queue_.Stop();  // a magic inside the data, or no end where the outline has it
      return std::nullopt;
    }
    BlockJob job{blockBits_.size(), bit, next->bit};
    blockBits_.push_back(bit);
    if (next->end) {
      jobsDone_ = true;
      queue_.SetBlockCount(blockBits_.size());
    }
    nextBit_ = next->bit;
    return job;
  }

  void Work() {
    try {
      DecoderMemory memory;
      std::vector<std::uint8_t> stream;
      Bzip2BlockDecoder fast;
      while (const std::optional<BlockJob> job = TakeJob()) {
        QueueSink pieces(queue_, job->index, settings_.pieceSize);
        switch (fast.Decode(input_, outline_.level, job->bit, job->endBit, pieces)) {
          case BlockDecodeResult::Done:
            queue_.Finish(job->index);
            continue;
          case BlockDecodeResult::Failed:
            StopAll();
            return;
          case BlockDecodeResult::Refused:
            break;
        }
        // libbz2 has the last word on a block the fast decoder refused; only
        // one of the two holds its buffers at a time.
        fast.Release();
        MakeSingleBlockStream(input_, outline_.level, job->bit, job->endBit, stream);
        const bool decoded = DecodeBlock(*job, stream, memory);
        memory.Trim();
        if (!decoded) {
          StopAll();
          return;
        }
      }
    } catch (...) {
      StopAll();  // out of memory and the like: decode as a whole
    }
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
        if (!queue_.Push(job.index, std::move(piece))) return false;
        piece = queue_.TakeBuffer(settings_.pieceSize);
        filled = 0;
      }
      if (rc == BZ_STREAM_END) break;
      if (inBefore == bz.avail_in && outBefore == bz.avail_out) return false;  // cut short
    }
    queue_.Finish(job.index);
    return true;
  }

  const std::span<const std::uint8_t> input_;
  const Bzip2Outline outline_;
  const Bzip2DecodeSettings settings_;
  OrderedPieceQueue queue_;
  sys::Mutex jobsMutex_;
  std::uint64_t nextBit_ = 32;            // the first block follows the header
  std::deque<std::uint64_t> blockBits_;   // each found block's first bit
  bool jobsDone_ = false;
};

// True when the stream's ends look sound and it has at least one block.
std::optional<Bzip2Outline> WorthDecodingBlockWise(std::span<const std::uint8_t> input) {
  const std::optional<Bzip2Outline> outline = OutlineBzip2Stream(input);
  if (!outline || outline->endBit == 32) return std::nullopt;
  return outline;
}

}  // namespace

unsigned DefaultBzip2Threads() { return std::min(sys::ProcessorCount(), kMaxThreads); }

Bzip2Route DecodeBzip2Stream(std::span<const std::uint8_t> input, DecodedSink& sink,
                             const Bzip2DecodeSettings& settings) {
  if (settings.threads >= 1 && settings.pieceSize > 0) {
    if (const std::optional<Bzip2Outline> outline = WorthDecodingBlockWise(input)) {
      bool wrote = false;
      if (ParallelDecoding(input, *outline, settings).Run(sink, wrote)) return Bzip2Route::Parallel;
      if (wrote) sink.Restart();
      DecodeAsAWhole(input, sink);
      return Bzip2Route::SequentialAfterParallel;
    }
  }
  DecodeAsAWhole(input, sink);
  return Bzip2Route::Sequential;
}

}  // namespace setup::package
