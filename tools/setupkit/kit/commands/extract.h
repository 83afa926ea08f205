// The `extract` command: a setup file's packed files written into a folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace setupkit {

// Writes every packed file of `image`, decompressed, into `folder` (created
// when missing) and gives the paths written. Refuses, before writing
// anything, a name that is empty, "." or "..", or has folder parts, so that
// nothing is ever written outside `folder`. Raises KitError.
std::vector<std::filesystem::path> ExtractSetupFile(std::span<const std::uint8_t> image,
                                                    const std::filesystem::path& folder);

}  // namespace setupkit
