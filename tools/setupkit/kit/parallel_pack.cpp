// Compressing a package's files side by side on all processors, and the
// automatic choice between bzip2 and stored files.
#include "kit/parallel_pack.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <numeric>

#include <bzlib.h>

#include <exception>
#include <fstream>
#include <mutex>

#include "kit/kit_error.h"
#include "kit/paths.h"
#include "package/records.h"
#include "platform/threads.h"

namespace setupkit {
namespace fs = std::filesystem;
namespace pkg = setup::package;
namespace sys = setup::sys;

namespace {

// A bzip2 compressor, ended when the owner goes.
class Bzip2Encoder {
 public:
  explicit Bzip2Encoder(int blockSize) {
    if (const int rc = BZ2_bzCompressInit(&bz_, blockSize, 0, 0); rc != BZ_OK) {
      throw KitError("bzip2: cannot start compression (error " + std::to_string(rc) + ")");
    }
  }
  ~Bzip2Encoder() { BZ2_bzCompressEnd(&bz_); }
  Bzip2Encoder(const Bzip2Encoder&) = delete;
  Bzip2Encoder& operator=(const Bzip2Encoder&) = delete;

  // Compresses `in` (the last piece when `finish`), handing what comes out to `out`.
  template <typename Sink>
  void Feed(std::span<const std::uint8_t> in, bool finish, std::vector<std::uint8_t>& buffer, Sink&& out) {
    bz_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    bz_.avail_in = static_cast<unsigned>(in.size());
    for (;;) {
      bz_.next_out = reinterpret_cast<char*>(buffer.data());
      bz_.avail_out = static_cast<unsigned>(buffer.size());
      const int rc = BZ2_bzCompress(&bz_, finish ? BZ_FINISH : BZ_RUN);
      if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK && rc != BZ_STREAM_END) {
        throw KitError("bzip2: compression failed (error " + std::to_string(rc) + ")");
      }
      const std::size_t made = buffer.size() - bz_.avail_out;
      if (made > 0) out(std::span<const std::uint8_t>(buffer.data(), made));
      if (rc == BZ_STREAM_END) return;
      if (!finish && bz_.avail_in == 0) return;
    }
  }

 private:
  bz_stream bz_{};
};

constexpr std::size_t kPiece = std::size_t{1} << 20;

// Compresses the file at `source` at `blockSize` a piece at a time, giving
// each piece of the stream to `sink` and the bytes read and made to
// `advanced` after each piece read.
void CompressFile(const fs::path& source, int blockSize, const std::function<void(std::span<const std::uint8_t>)>& sink,
                  const std::function<void(std::uint64_t, std::uint64_t)>& advanced) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw KitError("cannot read " + PathToUtf8(source));
  Bzip2Encoder encoder(blockSize);
  std::vector<std::uint8_t> piece(kPiece), buffer(kPiece);
  for (;;) {
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) throw KitError("cannot read " + PathToUtf8(source));
    const bool last = got < piece.size() || in.peek() == std::char_traits<char>::eof();
    std::uint64_t made = 0;
    encoder.Feed(std::span<const std::uint8_t>(piece.data(), got), last, buffer,
                 [&](std::span<const std::uint8_t> out) {
                   sink(out);
                   made += out.size();
                 });
    if (advanced) advanced(got, made);
    if (last) break;
  }
}

// The length of the file at `source` compressed at `blockSize`, the stream
// itself thrown away as it is made.
std::uint64_t CompressedLength(const fs::path& source, int blockSize) {
  std::uint64_t length = 0;
  CompressFile(source, blockSize, [&](std::span<const std::uint8_t> out) { length += out.size(); }, {});
  return length;
}

}  // namespace

void CompressFileInto(const fs::path& source, StagedFile& target, int blockSize,
                      const std::function<void(std::uint64_t, std::uint64_t)>& advanced) {
  CompressFile(source, blockSize, [&](std::span<const std::uint8_t> out) { target.Write(out); }, advanced);
}

int ChooseBzip2BlockSize(std::uint64_t plainSize, std::uint64_t sizeAt9, const std::function<std::uint64_t(int)>& sizeAt) {
  if (sizeAt9 >= plainSize) return 1;  // does not shrink
  // Whole bytes, the same on every builder: the size at 9 times (1 + tolerance).
  const std::uint64_t allowed = sizeAt9 + static_cast<std::uint64_t>(static_cast<double>(sizeAt9) * kBlockSizeTolerance);
  // The smallest level in [low, 9] within the tolerance; 9 always is.
  int low = 1, high = 9;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (sizeAt(mid) <= allowed) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return high;
}

std::vector<CompressedPart> CompressSourcesToParts(
    std::span<const fs::path> sources, const fs::path& output, unsigned threads, int blockSize,
    const std::function<void(std::uint64_t, std::uint64_t)>& advanced,
    const std::function<void(std::size_t, const CompressedPart&)>& packed) {
  if (threads == 0) threads = sys::ProcessorCount();
  std::vector<std::uint64_t> sizes(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::error_code ec;
    sizes[i] = fs::file_size(sources[i], ec);
    if (ec) sizes[i] = 0;  // the read below reports it
  }
  // Largest first, so that a large file does not start last.
  std::vector<std::size_t> order(sources.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

  std::vector<CompressedPart> parts(sources.size());
  sys::Mutex tell;  // one report at a time
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i; !failed && (i = next.fetch_add(1)) < order.size();) {
      const std::size_t index = order[i];
      try {
        CompressedPart part;
        part.file = std::make_unique<StagedFile>(output, "part" + std::to_string(index));
        const bool choose = blockSize < 1 || blockSize > 9;
        part.blockSize = choose ? 9 : blockSize;
        CompressFileInto(sources[index], *part.file, part.blockSize, [&](std::uint64_t in, std::uint64_t out) {
          part.size += out;
          if (!advanced) return;
          std::lock_guard<sys::Mutex> lock(tell);
          advanced(in, out);
        });
        part.file->Close(false);
        if (choose) {
          // Block size 9 first: the smaller sizes are measured against it,
          // and the file is compressed again only when one of them wins.
          const int chosen = ChooseBzip2BlockSize(sizes[index], part.size, [&](int level) {
            return CompressedLength(sources[index], level);
          });
          if (chosen != 9) {
            part.file = std::make_unique<StagedFile>(output, "part" + std::to_string(index));
            part.blockSize = chosen;
            part.size = 0;
            CompressFileInto(sources[index], *part.file, chosen, [&](std::uint64_t, std::uint64_t out) { part.size += out; });
            part.file->Close(false);
          }
        }
        if (packed) {
          std::lock_guard<sys::Mutex> lock(tell);
          packed(index, part);
        }
        parts[index] = std::move(part);
      } catch (...) {
        failed = true;
        throw;
      }
    }
  };
  const std::size_t busy = std::min<std::size_t>(threads, sources.size());
  const unsigned helpers = busy > 1 ? static_cast<unsigned>(busy) - 1 : 0;
  std::vector<std::unique_ptr<sys::Thread>> started;
  for (unsigned i = 0; i < helpers; ++i) started.push_back(std::make_unique<sys::Thread>(work));
  std::exception_ptr error;
  try {
    work();  // this thread takes its share too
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
