// The temporary file of an all-or-nothing write: deleted when the owner goes,
// unless it was moved into place. Every one is on the workspace's record
// (kit/io/workspace.h), so a stopped build deletes it too.
#pragma once
#include <filesystem>
#include <utility>

#include "kit/io/workspace.h"

namespace setupkit {

class TemporaryFile {
 public:
  // Takes over `path`, which must already be on the workspace's record.
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) DeleteRecordedTemporary(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Where the file lies.
  const std::filesystem::path& path() const { return path_; }
  // The file was moved into place: nothing to delete.
  void Release() {
    ForgetRecordedTemporary(path_);
    path_.clear();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace setupkit
