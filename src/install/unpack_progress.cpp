// The unpacking progress reports (see unpack_progress.h).
#include "install/unpack_progress.h"

#include <algorithm>

namespace setup::install {

namespace {
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
}

UnpackTracker::UnpackTracker(const std::vector<package::TFilesEntry>& files, std::vector<std::wstring> names)
    : names_(std::move(names)) {
  for (const package::TFilesEntry& entry : files) {
    before_.push_back(total_);
    const std::uint64_t size = entry.Size > 0 ? static_cast<std::uint64_t>(entry.Size) : 0;
    sizes_.push_back(size);
    total_ += size;
  }
}

void UnpackTracker::FileStarted(std::size_t index) {
  written_ = 0;
  current_ = index;
}

void UnpackTracker::BytesWritten(std::size_t bytes) { written_ += bytes; }

UnpackTracker::Snapshot UnpackTracker::Now() const {
  // One read of the current index serves both answers. FileStarted clears
  // the byte count before it moves the index on, so a count read after the
  // index never belongs to an earlier file.
  const std::size_t index = current_;
  const std::uint64_t written = written_;
  if (index == kNone || index >= sizes_.size()) return {};
  Snapshot now;
  now.fileName = index < names_.size() ? names_[index] : std::wstring{};
  if (total_ == 0) {
    now.permille = static_cast<int>(index * 1000 / sizes_.size());
  } else {
    const std::uint64_t done = before_[index] + std::min<std::uint64_t>(written, sizes_[index]);
    now.permille = static_cast<int>(done * 1000 / total_);
  }
  return now;
}

}  // namespace setup::install
