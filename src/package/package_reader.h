// Turns a setup file's bytes into the package: trailer, checksum, container,
// header data and tables. Portable; the setup adds messages on top.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/records.h"
#include "package/settings.h"

namespace setup::package {

// Why a setup file could not be read as a package.
enum class LoadFailure {
  None,        // read successfully
  NoMarker,    // a bare setup program: nothing behind the program image but its signature
  Checksum,    // the checksum does not match
  Decryption,  // the container's check block or length does not match
  General,     // anything else: a file cut short, a trailer out of place, positions outside
               // the file, damaged data, broken limits, names that are no plain file names
};

// The package as the setup uses it.
struct Package {
  PackageHeader header{};
  std::vector<TFilesEntry> files;       // EntryCount records
  std::vector<SetupRecord> items;       // EntryCount records
  std::optional<std::vector<std::uint8_t>> picture;  // present when the package has one
  std::uint64_t containerStart = 0;     // file offset of the encrypted container
};

struct LoadResult {
  LoadFailure failure = LoadFailure::General;
  Package package;                      // filled when failure is None
  std::string detail;                   // what went wrong, for tools and logs
};

// Upper bound of the decompressed header data accepted by the reader. The
// header data holds two tables of at most 100 records and the welcome
// picture; 64 MiB is far beyond any real package and keeps a hostile stream
// from claiming gigabytes.
inline constexpr std::size_t kMaxHeaderData = std::size_t{64} << 20;

// Reads the package carried in `image` (the whole setup file) under `settings`.
// Never throws for bad input; every failure kind is told apart.
LoadResult ReadPackage(std::span<const std::uint8_t> image, const PackageSettings& settings);

// The data of file table entry `entry`, checked to lie inside `image`.
// Raises PackageError when it does not.
std::span<const std::uint8_t> PackedFileData(std::span<const std::uint8_t> image, const TFilesEntry& entry);

}  // namespace setup::package
