// The temporary file of an all-or-nothing write: deleted when the owner goes,
// unless it was moved into place.
#pragma once
#include <filesystem>
#include <system_error>
#include <utility>

namespace setupkit {

class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Where the file lies.
  const std::filesystem::path& path() const { return path_; }
  // The file was moved into place: nothing to delete.
  void Release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace setupkit
