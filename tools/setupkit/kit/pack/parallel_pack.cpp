// Compressing a package's files on all processors, block by block, the
// choice of each file's block size from a sample, and the automatic choice
// between bzip2 and stored files.
#include "kit/pack/parallel_pack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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

// The compressed size at `blockSize` of `length` bytes at `offset` of the
// file at `source`, compressed as one stream.
std::uint64_t MeasurePiece(const fs::path& source, std::uint64_t offset, std::uint64_t length, int blockSize,
                           std::vector<std::uint8_t>& buffer, ThreadEncoder& encoders) {
  return CompressRange(source, offset, length, blockSize, buffer, encoders).size();
}

// Reads the sample of the file at `source` (of `size` bytes) into its
// statistics; `first` gets the file's first bytes.
SampleStatistics ReadSampleStatistics(const fs::path& source, std::uint64_t size, std::vector<std::uint8_t>& first) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(source));
  SampleStatistics statistics;
  std::vector<std::uint8_t> bytes, buffer(kPiece);
  for (const SamplePiece& piece : BlockSizeSample(size)) {
    bytes.clear();
    ReadRange(in, source, piece.offset, piece.length, buffer,
              [&](std::span<const std::uint8_t> data, bool) { bytes.insert(bytes.end(), data.begin(), data.end()); });
    if (piece.offset == 0) first.assign(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(64, std::ssize(bytes)));
    AddSamplePiece(bytes, statistics);
  }
  return statistics;
}

// Chooses every file's block size (see SampleStatistics): the samples'
// statistics side by side, then the groups' pieces side by side at block
// sizes 1 and 9.
std::vector<int> ChooseBlockSizes(std::span<const fs::path> sources, std::span<const std::uint64_t> sizes,
                                  unsigned threads) {
  struct File {
    SampleStatistics statistics;
    std::vector<std::uint8_t> first;
    int floor = 1;
    bool compressible = false;
    bool measured = false;  // its group's measurement counts
    SampleKind kind = SampleKind::Binary;
  };
  std::vector<File> files(sources.size());
  RunSideBySide(threads, files.size(), [&](std::size_t i, std::size_t) {
    File& file = files[i];
    file.statistics = ReadSampleStatistics(sources[i], sizes[i], file.first);
    file.floor = RepeatFloor(file.statistics);
    file.compressible = file.statistics.bytes > 0 && ByteEntropyBits(file.statistics) < kIncompressibleEntropyBits;
    file.kind = KindOfSample(file.first, file.statistics);
    file.measured =
        file.compressible && file.kind != SampleKind::WindowsProgram && file.kind != SampleKind::LinuxProgram;
  });

  // The groups, in the order of their kinds; each group's files largest
  // first (ties in the order of the sources).
  constexpr std::size_t kKinds = 4;
  std::array<std::vector<std::size_t>, kKinds> groups;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].measured) groups[static_cast<std::size_t>(files[i].kind)].push_back(i);
  }
  struct Probe {
    std::size_t group, file;
    std::uint64_t offset, length;
    int level;
    std::uint64_t size = 0;
  };
  std::vector<Probe> probes;
  for (std::size_t g = 0; g < kKinds; ++g) {
    std::vector<std::size_t>& members = groups[g];
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::uint64_t bytes = 0;
    for (const std::size_t i : members) bytes += sizes[i];
    if (members.empty()) continue;
    const std::uint64_t pieces = std::clamp<std::uint64_t>(bytes / kProbeBytesPerPiece, 1, kMaxProbePieces);
    for (std::uint64_t p = 0; p < pieces; ++p) {
      // Piece p from the p-th largest file, round again when there are fewer files.
      const std::size_t member = members[p % members.size()];
      const std::uint64_t round = p / members.size(), rounds = (pieces + members.size() - 1) / members.size();
      const std::uint64_t length = std::min(sizes[member], kProbePieceBytes);
      const std::uint64_t room = sizes[member] - length;
      const std::uint64_t offset = room / (rounds + 1) * (round + 1);
      if (round > 0 && length == sizes[member]) continue;  // a small file is measured once, whole
      for (const int level : {1, 9}) probes.push_back({g, member, offset, length, level});
    }
  }
  std::vector<ThreadEncoder> encoders(std::max(threads, 1u));
  std::vector<std::vector<std::uint8_t>> buffers(std::max(threads, 1u));
  // Longest first, so that a short piece measured last does not leave the others waiting.
  std::vector<std::size_t> order(probes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return probes[a].length > probes[b].length; });
  RunSideBySide(threads, order.size(), [&](std::size_t j, std::size_t worker) {
    Probe& probe = probes[order[j]];
    if (buffers[worker].empty()) buffers[worker].resize(kPiece);
    probe.size = MeasurePiece(sources[probe.file], probe.offset, probe.length, probe.level, buffers[worker],
                              encoders[worker]);
  });
  std::array<std::uint64_t, kKinds> at1{}, at9{};
  for (const Probe& probe : probes) (probe.level == 1 ? at1 : at9)[probe.group] += probe.size;
  std::vector<int> levels;
  for (const File& file : files) {
    const std::size_t g = static_cast<std::size_t>(file.kind);
    const int group = file.measured       ? BlockSizeFromProbe(at1[g], at9[g])
                      : file.compressible ? kProgramBlockSize
                                          : kIncompressibleBlockSize;
    levels.push_back(std::max(group, file.floor));
  }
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


namespace {

// Where an anchor lies: bytes whose first four hash to one value in 64, no
// closer than kAnchorGap to the anchor before.
constexpr std::uint32_t kAnchorWindow = 32;
constexpr std::size_t kAnchorGap = 32;

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A hash of the kAnchorWindow bytes at `p`; never 0.
std::uint64_t WindowHash(const std::uint8_t* p) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (std::uint32_t i = 0; i < kAnchorWindow; i += 8) {
    h = (h ^ Load64(p + i)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return h | 1;
}

// The share of its loss at block size 1 that data keeps at block sizes 1..9,
// in thousandths: measured on logs, documentation, programs and libraries
// (the loss shrinks a little faster than the block grows).
constexpr std::array<std::uint64_t, 10> kLossKept = {0, 1000, 600, 400, 290, 200, 140, 85, 40, 0};

}  // namespace

void AddSamplePiece(std::span<const std::uint8_t> piece, SampleStatistics& statistics) {
  statistics.bytes += piece.size();
  for (const std::uint8_t b : piece) {
    ++statistics.counts[b];
    statistics.printable += (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
  }
  if (piece.size() < kAnchorWindow) return;
  // The last anchor of each window's contents, by hash, open addressing.
  std::size_t capacity = 1024;
  while (capacity < piece.size() / 16) capacity *= 2;
  std::vector<std::uint64_t> keys(capacity, 0);
  std::vector<std::uint32_t> places(capacity, 0);
  const std::size_t end = piece.size() - kAnchorWindow;
  std::size_t next = 0;          // the first place an anchor may lie
  std::size_t lastDistance = 0;  // how far back the anchor before had its copy (0: none)
  for (std::size_t i = 0; i <= end; ++i) {
    if (i < next || ((Load32(&piece[i]) ^ 0x5BD1E995u) * 2654435761u) >> 26 != 0) continue;
    next = i + kAnchorGap;
    ++statistics.anchors;
    const std::uint64_t key = WindowHash(&piece[i]);
    std::size_t slot = static_cast<std::size_t>(key >> 7) & (capacity - 1);
    while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & (capacity - 1);
    const std::size_t distance = keys[slot] == key ? i - places[slot] : 0;
    // A long repeat: the anchor before had its copy as far back. Lost when
    // it lies in one block at size 9 (the blocks counted from the piece's
    // start) and in two at the smaller sizes whose block bounds lie between.
    if (distance != 0 && distance == lastDistance && i / 900000 == (i - distance) / 900000) {
      for (std::size_t k = 1; k < 9; ++k) statistics.lost[k] += i / (k * 100000) != (i - distance) / (k * 100000);
    }
    lastDistance = distance;
    keys[slot] = key;
    places[slot] = static_cast<std::uint32_t>(i);
  }
}

double ByteEntropyBits(const SampleStatistics& statistics) {
  if (statistics.bytes == 0) return 0;
  const double n = static_cast<double>(statistics.bytes);
  double bits = 0;
  for (const std::uint64_t c : statistics.counts) {
    if (c != 0) bits += static_cast<double>(c) * std::log2(n / static_cast<double>(c));
  }
  return bits / n;
}

int RepeatFloor(const SampleStatistics& statistics) {
  const auto allowed = static_cast<std::uint64_t>(static_cast<double>(statistics.anchors) * kRepeatLossShare);
  int level = 1;
  while (level < 9 && statistics.lost[level] > allowed) ++level;
  return level;
}

int BlockSizeFromProbe(std::uint64_t sizeAt1, std::uint64_t sizeAt9) {
  if (sizeAt1 <= sizeAt9) return 1;
  const std::uint64_t loss = sizeAt1 - sizeAt9;
  const auto allowed = static_cast<std::uint64_t>(static_cast<double>(sizeAt9) * kBlockSizeTolerance);
  int level = 1;
  while (level < 9 && loss * kLossKept[level] > allowed * 1000) ++level;
  return level;
}

SampleKind KindOfSample(std::span<const std::uint8_t> firstBytes, const SampleStatistics& statistics) {
  if (firstBytes.size() >= 2 && firstBytes[0] == 'M' && firstBytes[1] == 'Z') return SampleKind::WindowsProgram;
  if (firstBytes.size() >= 4 && firstBytes[0] == 0x7F && firstBytes[1] == 'E' && firstBytes[2] == 'L' &&
      firstBytes[3] == 'F') {
    return SampleKind::LinuxProgram;
  }
  if (statistics.bytes > 0 && statistics.printable * 100 >= statistics.bytes * 95) return SampleKind::Text;
  return SampleKind::Binary;
}

std::vector<CompressedPart> CompressSourcesToParts(
    std::span<const fs::path> sources, const fs::path& output, unsigned threads, int blockSize,
    const std::function<void(std::uint64_t, std::uint64_t)>& advanced,
    const std::function<void(std::size_t, const CompressedPart&)>& packed,
    const std::function<void(std::span<const std::uint8_t>)>& sink) {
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
      if (!sink) current.file = std::make_unique<StagedFile>(output, "part" + std::to_string(job.file));
      joiner = std::make_unique<Bzip2StreamJoiner>(job.blockSize, [&](std::span<const std::uint8_t> bytes) {
        if (sink) {
          sink(bytes);
        } else {
          current.file->Write(bytes);
        }
        written += bytes.size();
      });
    }
    if (job.end) {
      current.size = joiner->Finish();
      joiner.reset();
      if (current.file) current.file->Close(false);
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
