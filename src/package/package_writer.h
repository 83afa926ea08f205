// Writes a setup file: program image, packed files, encrypted header data
// container and trailer. Used by the builder and by tests.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "package/records.h"
#include "package/settings.h"

namespace setup::package {

// One file to carry in the package. `data` is what gets unpacked; the writer
// compresses it when the header's PackMode is 1.
struct FileToPack {
  TFilesEntry entry{};                   // Name filled; Offset and Size are set by the writer
  std::vector<std::uint8_t> data;
  // Bzip2Compress(data) when made ahead (the builder compresses files side
  // by side); empty: the writer compresses `data` itself.
  std::vector<std::uint8_t> compressed;
};

// Everything a package holds.
struct PackageContents {
  PackageHeader header{};                // texts, version, flags, PackMode; EntryCount, table
                                         // positions and sizes are set by the writer
  std::vector<FileToPack> files;         // one per setup item
  std::vector<SetupRecord> items;        // same count as files
  std::vector<std::uint8_t> picture;     // empty: no picture
};

// Compresses `data` as one bzip2 stream with block size `level` (1..9,
// in units of 100 kB), reproducibly.
std::vector<std::uint8_t> Bzip2Compress(std::span<const std::uint8_t> data, int level = 9);

// The header data of a package whose encrypted container starts at file
// offset `containerStart`: the file table (`table`, its Offset and Size
// filled in), the setup-item table, the picture and, last, `header` with its
// EntryCount, table positions and picture place set. Raises PackageError
// when a position would reach 2 GiB.
std::vector<std::uint8_t> MakeHeaderData(PackageHeader header, std::span<const TFilesEntry> table,
                                         std::span<const SetupRecord> items, std::span<const std::uint8_t> picture,
                                         std::uint64_t containerStart);

// What follows the packed files: the encrypted container holding
// `headerData` (compressed) and the trailer. `checksumSoFar` is the package
// checksum of the setup file from kChecksumStart up to `containerStart`.
std::vector<std::uint8_t> MakePackageTail(std::span<const std::uint8_t> headerData, std::uint32_t checksumSoFar,
                                          std::uint64_t containerStart, const PackageSettings& settings);

// Builds the whole setup file behind `programImage`. Raises PackageError when
// the result would reach 2 GiB or the contents break the format's limits.
// The output depends only on the inputs (byte-for-byte reproducible).
std::vector<std::uint8_t> WriteSetupFile(std::span<const std::uint8_t> programImage,
                                         const PackageContents& contents,
                                         const PackageSettings& settings);

}  // namespace setup::package
