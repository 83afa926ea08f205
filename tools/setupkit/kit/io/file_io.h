// Whole-file reading and the all-or-nothing output file of setupkit.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace setupkit {

// Reads a whole file. Raises KitError naming the file when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Writes `data` to `target` all at once: into a temporary file beside the
// target, renamed over it only when everything was written. Raises KitError
// on failure and leaves neither the temporary file nor a partial target.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data);

// Writes `data` to `path` directly (creating or replacing it); a symbolic
// link at `path` is refused rather than followed. Raises KitError.
void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> data);

// A file written piece by piece into a new temporary file beside `target`
// and moved over `target` only by Commit. The temporary file is deleted when
// the owner goes without committing, so a failed build leaves nothing.
class StagedFile {
 public:
  // Creates the temporary file; `tag` tells several of one target apart.
  // Raises KitError.
  explicit StagedFile(const std::filesystem::path& target, std::string_view tag = "");
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Appends `data`. Raises KitError naming the target.
  void Write(std::span<const std::uint8_t> data);
  // Closes the file, after making sure it reached the disk when `durable`;
  // it can be read then.
  void Close(bool durable = true);
  // Closes the file when still open and moves it over the target.
  void Commit();
  // Closes the file when still open and moves the file `other` (in the
  // same folder) over it: what Commit moves into place from then on.
  void ReplaceWith(const std::filesystem::path& other);
  // Where the temporary file lies.
  const std::filesystem::path& path() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace setupkit
