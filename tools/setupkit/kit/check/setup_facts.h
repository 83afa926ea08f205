// What inspect and verify read out of a setup file: the trailer facts, the
// packed files with their decoded sizes and the items in run order.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/package_reader.h"
#include "package/trailer.h"

namespace setupkit {

// Setup files must stay below this size: the format's offsets are 32-bit signed.
inline constexpr std::uint64_t kSetupFileLimit = std::uint64_t{1} << 31;

// The trailer as found, unmasked, with the checksum computed over the file.
struct TrailerFacts {
  std::uint64_t fileSize = 0;
  std::uint64_t trailerEnd = 0;         // just past the marker
  setup::package::TrailerPlace place = setup::package::TrailerPlace::FileEnd;  // where it was found
  std::uint32_t containerSize = 0;      // unmasked
  std::int64_t containerStart = 0;      // negative when ContainerSize reaches before the file
  std::uint32_t storedChecksum = 0;     // unmasked PackageCrc
  std::uint32_t computedChecksum = 0;   // PackageChecksum over offset 512 .. ContainerSize word
  bool checksumMatches() const { return storedChecksum == computedChecksum; }
};

// The trailer of `image` where the setup finds it, or nullopt when it finds
// none (no marker in the last 6000 bytes, nor ahead of a signature).
std::optional<TrailerFacts> ReadTrailerFacts(std::span<const std::uint8_t> image);

// One file-table entry with what decoding its data showed.
struct PackedFileFacts {
  std::string name;                     // UTF-8
  std::int32_t offset = 0;
  std::int32_t size = 0;
  std::optional<std::uint64_t> unpackedSize;  // absent when the data is unusable
  std::optional<int> blockSize;         // bzip2's block size 1..9 from the stream's header
  std::string problem;                  // why the data is unusable; empty when sound
};

// Each file's data checked: inside the file, before the container, and for
// PackMode 1 one complete bzip2 stream with nothing behind it.
std::vector<PackedFileFacts> CheckPackedFiles(std::span<const std::uint8_t> image,
                                              const setup::package::Package& package);

// "bzip2" for PackMode 1, else "stored".
std::string PackModeName(std::int32_t packMode);

}  // namespace setupkit
