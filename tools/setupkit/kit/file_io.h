// Whole-file reading and the all-or-nothing output file of setupkit.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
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

}  // namespace setupkit
