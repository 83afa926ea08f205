// Compressing a package's files side by side on all processors, and the
// automatic choice between bzip2 and stored files.
#include "kit/parallel_pack.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <numeric>

#include "system/threads.h"

namespace setupkit {
namespace pkg = setup::package;
namespace sys = setup::sys;

std::vector<std::uint8_t> Bzip2CompressChoosingBlockSize(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> best = pkg::Bzip2Compress(data, 9);
  if (best.size() >= data.size()) return pkg::Bzip2Compress(data, 1);  // does not shrink
  // Whole bytes, the same on every builder: best * (1 + tolerance).
  const std::uint64_t allowed = best.size() + static_cast<std::uint64_t>(best.size() * kBlockSizeTolerance);
  // The smallest level in [low, 9] within the tolerance; 9 always is.
  int low = 1, high = 9;
  while (low < high) {
    const int mid = (low + high) / 2;
    std::vector<std::uint8_t> candidate = pkg::Bzip2Compress(data, mid);
    if (candidate.size() <= allowed) {
      best = std::move(candidate);
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return best;
}

void CompressFilesSideBySide(std::vector<pkg::FileToPack>& files, unsigned threads, int blockSize) {
  if (threads == 0) threads = sys::ProcessorCount();
  // Largest first, so that a large file does not start last.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return files[a].data.size() > files[b].data.size(); });
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
      pkg::FileToPack& file = files[order[i]];
      file.compressed = blockSize >= 1 && blockSize <= 9 ? pkg::Bzip2Compress(file.data, blockSize)
                                                         : Bzip2CompressChoosingBlockSize(file.data);
    }
  };
  const unsigned helpers = std::min<std::size_t>(threads, files.size()) > 1
                               ? static_cast<unsigned>(std::min<std::size_t>(threads, files.size())) - 1
                               : 0;
  std::vector<std::unique_ptr<sys::Thread>> started;
  for (unsigned i = 0; i < helpers; ++i) started.push_back(std::make_unique<sys::Thread>(work));
  work();  // this thread takes its share too
  for (auto& thread : started) thread->Join();  // passes on what a helper raised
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
