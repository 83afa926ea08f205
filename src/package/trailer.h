// The 16-byte trailer behind the encrypted container: masked container size,
// masked checksum and the 8-byte marker; how it is found and unmasked.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "package/settings.h"

namespace setup::package {

inline constexpr std::size_t kTrailerSize = 16;
// The marker's first byte must lie within this many bytes of the file's end.
inline constexpr std::size_t kTrailerScanWindow = 6000;
// The checksum covers the setup file from this offset on.
inline constexpr std::size_t kChecksumStart = 512;

// The marker bytes EC E5 E0 27 E4 4C 35 1C, assembled at run time so that
// they never stand literally in a program image.
std::array<std::uint8_t, 8> PackageMarker();

// Offset just past the marker found in the last 6000 bytes of `image`
// (the lowest occurrence wins), or 0 when there is none.
std::uint64_t FindPackageTrailer(std::span<const std::uint8_t> image);

// Where the trailer was found.
enum class TrailerPlace {
  None,                    // nowhere: the file carries no package
  FileEnd,                 // in the last 6000 bytes, the place the format defines
  BeforeCertificateTable,  // in the 6000 bytes ahead of a signature that ends the file
};

struct TrailerLocation {
  std::uint64_t trailerEnd = 0;  // offset just past the marker; 0 for none
  TrailerPlace place = TrailerPlace::None;
};

// FindPackageTrailer, and for a signed setup file whose signature is too
// long for that scan to reach past it: when no marker lies in the last 6000
// bytes and `image` is a PE image whose certificate table ends the file, the
// same scan over the 6000 bytes ahead of the certificate table. A file that
// FindPackageTrailer accepts is always found at the same place.
TrailerLocation LocatePackageTrailer(std::span<const std::uint8_t> image);

// Unmasks a stored trailer word: XOR with the mask, then rotate right.
std::uint32_t UnmaskTrailerWord(std::uint32_t stored, const PackageSettings& settings);
// Masks a trailer word: rotate left, then XOR with the mask.
std::uint32_t MaskTrailerWord(std::uint32_t value, const PackageSettings& settings);

}  // namespace setup::package
