// How far unpacking has come: the unpack routines report each file they
// start and each chunk they write to an UnpackProgress; UnpackTracker turns
// the reports into the share done and the current file's name, safe to read
// from another thread while the unpacking thread reports.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/records.h"

namespace setup::install {

// Receives the unpack routines' reports, on the thread that unpacks.
class UnpackProgress {
 public:
  virtual ~UnpackProgress() = default;
  // The file at `index` of the file table is about to be written.
  virtual void FileStarted(std::size_t index) = 0;
  // `bytes` more bytes of the current file were written.
  virtual void BytesWritten(std::size_t bytes) = 0;
};

// The share done weighs each file by its stored size in the package; a
// packed file counts as done at most up to its stored size until the next
// file starts.
class UnpackTracker final : public UnpackProgress {
 public:
  // `names`: the files' names, in file table order.
  UnpackTracker(const std::vector<package::TFilesEntry>& files, std::vector<std::wstring> names);

  void FileStarted(std::size_t index) override;
  void BytesWritten(std::size_t bytes) override;

  // How far unpacking has come, read at one moment.
  struct Snapshot {
    int permille = 0;       // share done in thousandths, 0..1000
    std::wstring fileName;  // the current file; empty before the first
  };
  Snapshot Now() const;

 private:
  std::vector<std::uint64_t> before_;  // stored bytes of all files before each index
  std::vector<std::uint64_t> sizes_;
  std::vector<std::wstring> names_;
  std::uint64_t total_ = 0;
  std::atomic<std::size_t> current_{static_cast<std::size_t>(-1)};
  std::atomic<std::uint64_t> written_{0};
};

}  // namespace setup::install
