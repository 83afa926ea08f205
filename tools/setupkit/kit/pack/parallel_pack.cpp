// Compressing a package's files on all processors, block by block, the
// choice of each file's block size from a sample, and the automatic choice
// between bzip2 and stored files.
#include "kit/pack/parallel_pack.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/pack/bzip2_block_join.h"
#include "kit/pack/bzip2_encoder.h"
#include "package/records.h"
#include "platform/threads.h"

namespace setupkit {
namespace fs = std::filesystem;
namespace pkg = setup::package;
namespace platform = setup::platform;

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

// The halving search of ChooseBzip2BlockSize, one measurement at a time, so
// that the measurements of many files can be made side by side.
class BlockSizeSearch {
 public:
  explicit BlockSizeSearch(std::uint64_t plainSize) : plainSize_(plainSize) {}

  bool Done() const { return done_; }
  // The block size to measure next; once Done, the chosen one.
  int Level() const { return level_; }

  // The stream's size at Level().
  void Tell(std::uint64_t size) {
    if (level_ == 9 && !haveNine_) {
      haveNine_ = true;
      if (size >= plainSize_) {  // does not shrink
        Finish(1);
        return;
      }
      // Whole bytes, the same on every builder: the size at 9 times (1 + tolerance).
      allowed_ = size + static_cast<std::uint64_t>(static_cast<double>(size) * kBlockSizeTolerance);
    } else if (size <= allowed_) {
      high_ = level_;
    } else {
      low_ = level_ + 1;
    }
    // The smallest level in [low, high] within the tolerance; 9 always is.
    if (low_ < high_) {
      level_ = (low_ + high_) / 2;
    } else {
      Finish(high_);
    }
  }

 private:
  void Finish(int level) {
    level_ = level;
    done_ = true;
  }

  std::uint64_t plainSize_;
  std::uint64_t allowed_ = 0;
  int low_ = 1, high_ = 9, level_ = 9;
  bool haveNine_ = false, done_ = false;
};

// Runs `work(i, worker)` for i in [0, count) on up to `threads` threads, the
// calling one among them; `worker` (0 for the calling thread) tells which
// thread runs it, so that each may keep things of its own from one i to the
// next. Passes on the first error raised.
void RunSideBySide(unsigned threads, std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto loop = [&](std::size_t worker) {
    for (std::size_t i; !failed && (i = next.fetch_add(1)) < count;) {
      try {
        work(i, worker);
      } catch (...) {
        failed = true;
        throw;
      }
    }
  };
  const std::size_t busy = std::min<std::size_t>(std::max(threads, 1u), count);
  std::vector<std::unique_ptr<platform::Thread>> started;
  for (std::size_t i = 1; i < busy; ++i) started.push_back(std::make_unique<platform::Thread>([&loop, i] { loop(i); }));
  std::exception_ptr error;
  try {
    loop(0);
  } catch (...) {
    error = std::current_exception();
  }
  for (auto& thread : started) {
    try {
      thread->Join();  // passes on what a helper raised
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

// Reads `length` bytes at `offset` of the open `in`, handing them to `take`
// a piece at a time; the file must still hold them.
void ReadRange(std::ifstream& in, const fs::path& source, std::uint64_t offset, std::uint64_t length,
               std::vector<std::uint8_t>& piece, const std::function<void(std::span<const std::uint8_t>, bool)>& take) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(source));
  std::uint64_t left = length;
  do {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(want));
    if (static_cast<std::size_t>(in.gcount()) != want) {
      throw KitError(codes::kSourceUnreadable,
                     "cannot read " + PathToUtf8(source) + ": it changed while it was packed");
    }
    left -= want;
    take(std::span<const std::uint8_t>(piece.data(), want), left == 0);
  } while (left > 0);
}

// A thread's encoder, kept from one stream to the next (fresh buffers for
// every block would cost their page faults every time); made anew when the
// block size changes.
class ThreadEncoder {
 public:
  // The encoder for streams of `blockSize`.
  Bzip2StreamEncoder& For(int blockSize) {
    if (!encoder_ || blockSize_ != blockSize) {
      encoder_.reset();
      encoder_ = std::make_unique<Bzip2StreamEncoder>(blockSize);
      blockSize_ = blockSize;
    }
    return *encoder_;
  }

 private:
  std::unique_ptr<Bzip2StreamEncoder> encoder_;
  int blockSize_ = 0;
};

// The bytes `offset`..`offset + length` of the file at `source` compressed
// as one stream at `blockSize`, with the thread's `encoder`.
std::vector<std::uint8_t> CompressRange(const fs::path& source, std::uint64_t offset, std::uint64_t length,
                                        int blockSize, std::vector<std::uint8_t>& piece, ThreadEncoder& encoders) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(source));
  Bzip2StreamEncoder& encoder = encoders.For(blockSize);
  std::vector<std::uint8_t> stream;
  stream.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, kPiece)) + 4096);
  ReadRange(in, source, offset, length, piece,
            [&](std::span<const std::uint8_t> data, bool last) { encoder.Feed(data, last, stream); });
  return stream;
}

// The compressed size of one piece of a file's sample at `blockSize`, and
// the bytes of the piece it covers. A piece of a larger file is cut at the
// last place where libbz2 would end a block in it, when there is one: a
// short last block, which the file itself does not have there, would make
// block sizes that do not divide the piece look worse than they are.
struct SampleMeasure {
  std::uint64_t size = 0;
  std::uint64_t covered = 0;
};

SampleMeasure MeasureSamplePiece(const fs::path& source, const SamplePiece& piece, bool wholeFile, int blockSize,
                                 ThreadEncoder& encoders) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(source));
  std::vector<std::uint8_t> bytes, buffer(static_cast<std::size_t>(std::min<std::uint64_t>(piece.length, kPiece)) + 1);
  bytes.reserve(static_cast<std::size_t>(piece.length));
  ReadRange(in, source, piece.offset, piece.length, buffer,
            [&](std::span<const std::uint8_t> data, bool) { bytes.insert(bytes.end(), data.begin(), data.end()); });
  std::size_t covered = bytes.size();
  if (!wholeFile) {
    std::vector<std::uint64_t> starts;
    Bzip2BlockSplitter(blockSize).Feed(bytes, starts);
    if (!starts.empty()) covered = static_cast<std::size_t>(starts.back());
  }
  Bzip2StreamEncoder& encoder = encoders.For(blockSize);
  std::vector<std::uint8_t> stream;
  stream.reserve(covered + covered / 100 + 4096);
  encoder.Feed(std::span<const std::uint8_t>(bytes.data(), covered), true, stream);
  return {stream.size(), covered};
}

// Chooses every file's block size from its sample: all files' pieces are
// compressed side by side at block size 9, then at the next size each
// file's search asks for, and so on. The search is given the sample's
// compressed size scaled to the whole sample (exact for a file that is its
// own sample).
std::vector<int> ChooseBlockSizes(std::span<const fs::path> sources, std::span<const std::uint64_t> sizes,
                                  unsigned threads) {
  struct File {
    std::vector<SamplePiece> pieces;
    std::uint64_t plain = 0;  // the sample's bytes
    BlockSizeSearch search{0};
    std::uint64_t size = 0, covered = 0;
  };
  std::vector<File> files(sources.size());
  std::vector<ThreadEncoder> encoders(std::max(threads, 1u));  // one per thread, kept through all rounds
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].pieces = BlockSizeSample(sizes[i]);
    for (const SamplePiece& p : files[i].pieces) files[i].plain += p.length;
    files[i].search = BlockSizeSearch(files[i].plain);
  }
  struct Job {
    std::size_t file;
    SamplePiece piece;
    SampleMeasure measured;
  };
  for (;;) {
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].search.Done()) continue;
      files[i].size = files[i].covered = 0;
      for (const SamplePiece& p : files[i].pieces) jobs.push_back({i, p, {}});
    }
    if (jobs.empty()) break;
    // Largest first, so that a whole small file measured last does not
    // leave the other threads waiting.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.piece.length > b.piece.length; });
    RunSideBySide(threads, jobs.size(), [&](std::size_t j, std::size_t worker) {
      Job& job = jobs[j];
      const File& file = files[job.file];
      job.measured = MeasureSamplePiece(sources[job.file], job.piece, file.pieces.size() == 1, file.search.Level(),
                                        encoders[worker]);
    });
    for (const Job& job : jobs) {
      files[job.file].size += job.measured.size;
      files[job.file].covered += job.measured.covered;
    }
    for (File& file : files) {
      if (file.search.Done()) continue;
      // Sizes of a few megabytes: the product stays far inside 64 bits.
      file.search.Tell(file.covered == 0 ? file.size : file.size * file.plain / file.covered);
    }
  }
  std::vector<int> levels;
  for (const File& file : files) levels.push_back(file.search.Level());
  return levels;
}

// One piece of a file to compress as one or more whole blocks; or, with
// `end`, the end of the file, after its last piece.
struct BlockJob {
  std::size_t file = 0;
  std::uint64_t offset = 0, length = 0;
  int blockSize = 9;
  bool end = false;
  bool taken = false, done = false;
  std::vector<std::uint8_t> stream;  // the piece as a stream of its own
  std::exception_ptr error;
};

// Compresses numbered pieces on worker threads and hands them, in the order
// they were submitted, to `write`, on the submitting thread. At most
// `window` pieces are on the way at once.
class BlockPipeline {
 public:
  BlockPipeline(std::span<const fs::path> sources, unsigned workers, std::size_t window,
                std::function<void(BlockJob&)> write)
      : sources_(sources), window_(window), write_(std::move(write)) {
    for (unsigned i = 0; i < workers; ++i) workers_.push_back(std::make_unique<platform::Thread>([this] { Work(); }));
  }
  ~BlockPipeline() {
    {
      std::lock_guard<platform::Mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    workers_.clear();  // joins them
  }
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // Queues `job`, first waiting for room; what is done meanwhile is written.
  void Submit(BlockJob job) {
    std::unique_lock<platform::Mutex> lock(mutex_);
    for (;;) {
      WriteDone(lock);
      if (jobs_.size() < window_) break;
      changed_.wait(lock);
    }
    if (job.end) job.taken = job.done = true;  // nothing to compress
    jobs_.push_back(std::move(job));
    lock.unlock();
    changed_.notify_all();
  }

  // Writes every queued job, waiting for them.
  void Drain() {
    std::unique_lock<platform::Mutex> lock(mutex_);
    for (;;) {
      WriteDone(lock);
      if (jobs_.empty()) return;
      changed_.wait(lock);
    }
  }

 private:
  // Writes the done jobs at the front of the queue, with the lock released.
  void WriteDone(std::unique_lock<platform::Mutex>& lock) {
    while (!jobs_.empty() && jobs_.front().done) {
      BlockJob job = std::move(jobs_.front());
      jobs_.pop_front();
      ++popped_;
      nextTake_ = std::max(nextTake_, popped_);
      lock.unlock();
      changed_.notify_all();
      if (job.error) std::rethrow_exception(job.error);  // the lock is released, as the caller expects on errors
      write_(job);
      lock.lock();
    }
  }

  void Work() {
    std::vector<std::uint8_t> piece(kPiece);
    ThreadEncoder encoders;
    for (;;) {
      BlockJob* job = nullptr;
      {
        std::unique_lock<platform::Mutex> lock(mutex_);
        for (;;) {
          while (nextTake_ - popped_ < jobs_.size() && jobs_[nextTake_ - popped_].taken) ++nextTake_;
          if (stop_) return;
          if (nextTake_ - popped_ < jobs_.size()) {
            job = &jobs_[nextTake_ - popped_];  // stays in place: the deque only grows at the back meanwhile
            job->taken = true;
            ++nextTake_;
            break;
          }
          changed_.wait(lock);
        }
      }
      try {
        job->stream = CompressRange(sources_[job->file], job->offset, job->length, job->blockSize, piece, encoders);
      } catch (...) {
        job->error = std::current_exception();
      }
      {
        std::lock_guard<platform::Mutex> lock(mutex_);
        job->done = true;
      }
      changed_.notify_all();
    }
  }

  std::span<const fs::path> sources_;
  const std::size_t window_;
  std::function<void(BlockJob&)> write_;
  platform::Mutex mutex_;
  platform::ConditionVariable changed_;
  std::deque<BlockJob> jobs_;   // submitted and not yet written, in order
  std::size_t popped_ = 0;      // jobs written so far
  std::size_t nextTake_ = 0;    // the number of the next job a worker looks at
  bool stop_ = false;
  std::vector<std::unique_ptr<platform::Thread>> workers_;  // last: joined first
};

// Cuts the file at `source` where libbz2 would start its blocks at
// `blockSize`, submitting each piece and then the file's end.
void SubmitFile(BlockPipeline& pipeline, std::size_t index, const fs::path& source, int blockSize) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(source));
  Bzip2BlockSplitter splitter(blockSize);
  std::vector<std::uint8_t> piece(kPiece);
  std::vector<std::uint64_t> starts;
  std::uint64_t start = 0, offset = 0;
  auto submit = [&](std::uint64_t end) {
    BlockJob job;
    job.file = index;
    job.offset = start;
    job.length = end - start;
    job.blockSize = blockSize;
    pipeline.Submit(std::move(job));
    start = end;
  };
  for (;;) {
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(source));
    starts.clear();
    splitter.Feed(std::span<const std::uint8_t>(piece.data(), got), starts);
    for (const std::uint64_t at : starts) submit(at);
    offset += got;
    if (got < piece.size()) break;
  }
  if (offset > start) submit(offset);
  BlockJob end;
  end.file = index;
  end.blockSize = blockSize;
  end.end = true;
  pipeline.Submit(std::move(end));
}

}  // namespace

int ChooseBzip2BlockSize(std::uint64_t plainSize, std::uint64_t sizeAt9, const std::function<std::uint64_t(int)>& sizeAt) {
  BlockSizeSearch search(plainSize);
  search.Tell(sizeAt9);
  while (!search.Done()) search.Tell(sizeAt(search.Level()));
  return search.Level();
}

std::vector<SamplePiece> BlockSizeSample(std::uint64_t fileSize) {
  if (fileSize <= kSamplePieces * kSamplePieceBytes) return {SamplePiece{0, fileSize}};
  std::vector<SamplePiece> pieces;
  const std::uint64_t step = (fileSize - kSamplePieceBytes) / (kSamplePieces - 1);
  for (std::uint64_t i = 0; i < kSamplePieces; ++i) {
    const std::uint64_t offset = i + 1 == kSamplePieces ? fileSize - kSamplePieceBytes : i * step;
    pieces.push_back({offset, kSamplePieceBytes});
  }
  return pieces;
}

std::vector<CompressedPart> CompressSourcesToParts(
    std::span<const fs::path> sources, const fs::path& output, unsigned threads, int blockSize,
    const std::function<void(std::uint64_t, std::uint64_t)>& advanced,
    const std::function<void(std::size_t, const CompressedPart&)>& packed) {
  if (threads == 0) threads = platform::ProcessorCount();
  threads = std::clamp(threads, 1u, kMaxCompressThreads);
  std::vector<std::uint64_t> sizes(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::error_code ec;
    sizes[i] = fs::file_size(sources[i], ec);
    if (ec) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(sources[i]) + ": " + ec.message());
  }
  const bool choose = blockSize < 1 || blockSize > 9;
  const std::vector<int> levels =
      choose ? ChooseBlockSizes(sources, sizes, threads) : std::vector<int>(sources.size(), blockSize);

  // The files' blocks are compressed side by side in file order and joined
  // here, on this thread, in the same order.
  std::vector<CompressedPart> parts(sources.size());
  CompressedPart current;
  std::unique_ptr<Bzip2StreamJoiner> joiner;
  std::uint64_t written = 0;  // by the joiner into the current part, not yet told
  auto write = [&](BlockJob& job) {
    if (!joiner) {
      current = CompressedPart{};
      current.blockSize = job.blockSize;
      current.file = std::make_unique<StagedFile>(output, "part" + std::to_string(job.file));
      joiner = std::make_unique<Bzip2StreamJoiner>(job.blockSize, [&](std::span<const std::uint8_t> bytes) {
        current.file->Write(bytes);
        written += bytes.size();
      });
    }
    if (job.end) {
      current.size = joiner->Finish();
      joiner.reset();
      current.file->Close(false);
    } else {
      joiner->Append(job.stream);
    }
    if (advanced && (job.length > 0 || written > 0)) advanced(job.length, written);
    written = 0;
    if (job.end) {
      if (packed) packed(job.file, current);
      parts[job.file] = std::move(current);
    }
  };
  BlockPipeline pipeline(sources, threads, 2 * std::size_t{threads} + 2, write);
  for (std::size_t i = 0; i < sources.size(); ++i) SubmitFile(pipeline, i, sources[i], levels[i]);
  pipeline.Drain();
  return parts;
}

namespace {
std::string Megabytes(std::uint64_t bytes) {
  if (bytes < 1000000) return std::to_string(bytes) + " bytes";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}
}  // namespace

PackModeChoice ChooseAutoPackMode(std::uint64_t plainBytes, std::uint64_t packedBytes) {
  const double saved = plainBytes == 0 || packedBytes >= plainBytes
                           ? 0.0
                           : static_cast<double>(plainBytes - packedBytes) / static_cast<double>(plainBytes);
  char share[32], least[32];
  std::snprintf(share, sizeof share, "%.1f%%", saved * 100);
  std::snprintf(least, sizeof least, "%.0f%%", kAutoPackMinSaving * 100);
  const std::string sizes = " (" + Megabytes(packedBytes) + " for " + Megabytes(plainBytes) + ")";
  if (plainBytes > 0 && saved >= kAutoPackMinSaving) {
    return {pkg::kPackModeBzip2, std::string("bzip2 saves ") + share + sizes + ", at least " + least};
  }
  return {0, std::string("bzip2 would save ") + share + sizes + ", less than " + least};
}

}  // namespace setupkit
