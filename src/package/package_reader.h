// Turns a setup file's bytes into the package: trailer, checksum, container,
// header data and tables. Portable; the setup adds messages on top.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/byte_source.h"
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

// The most bytes an encrypted container may have: the bzip2 data of the
// largest header data accepted, with room to spare for bzip2's worst case
// (about 1 % more than its input) and the cipher's check block.
inline constexpr std::uint64_t kMaxContainer = kMaxHeaderData + kMaxHeaderData / 8;

// Reads the package carried in `image` (the whole setup file) under `settings`.
// Never throws for bad input; every failure kind is told apart.
LoadResult ReadPackage(std::span<const std::uint8_t> image, const PackageSettings& settings);
// The same, reading only what it needs of the setup file, in bounded pieces:
// the headers and the end of the file, the checksum's range piece by piece,
// and the container. A failing read of `image` is a General failure whose
// detail is the read error's message.
LoadResult ReadPackage(const ByteSource& image, const PackageSettings& settings);

// The data of file table entry `entry`, checked to lie inside `image`.
// Raises PackageError when it does not.
std::span<const std::uint8_t> PackedFileData(std::span<const std::uint8_t> image, const TFilesEntry& entry);
// The data of file table entry `entry` as a part of `image`, checked to lie
// inside it. Raises PackageError when it does not.
SliceSource PackedFileSource(const ByteSource& image, const TFilesEntry& entry);

}  // namespace setup::package
