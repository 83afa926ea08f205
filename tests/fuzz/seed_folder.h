// What every seed writer shares: the corpus folder named on its command line
// and writing one seed file into it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>

namespace setup::fuzzing {

// The folder of `program FOLDER`, created when missing; nothing (after a
// usage line on stderr) when the command line is not that.
inline std::optional<std::filesystem::path> SeedFolder(int argc, char** argv, const char* program) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", program);
    return std::nullopt;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  return folder;
}

// Writes `bytes` as the file at `path`; false when it could not be written.
inline bool SaveSeed(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Writes the text `text` as the file at `path`.
inline bool SaveSeed(const std::filesystem::path& path, std::string_view text) {
  return SaveSeed(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace setup::fuzzing
