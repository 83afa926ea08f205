// The 16-byte trailer behind the encrypted container: masked container size,
// masked checksum and the 8-byte marker; how it is found and unmasked.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "package/byte_source.h"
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
  None,                    // nowhere (see TrailerLocation::fault)
  FileEnd,                 // in the last 6000 bytes, the place the format defines
  BeforeCertificateTable,  // ending at the start of a signature too long for that window
};

// Why a file holds no usable trailer although it is more than a bare setup
// program. The setup treats every fault as a damaged setup file.
enum class TrailerFault {
  None,                        // a trailer was found, or the file is a bare setup program
  ProgramImageCut,             // the file ends inside its own program image
  NoTrailer,                   // data follows the program image, but no trailer where it must be
  CertificateTableOutsideFile, // the certificate table reaches outside the file or into the program image
  DataBehindCertificateTable,  // the certificate table does not end the file
  TrailerInCertificateTable,   // a trailer marker lies inside the certificate table
  TrailerNotAtCertificateTable,  // a trailer ends ahead of the certificate table, but not at its start
};

struct TrailerLocation {
  std::uint64_t trailerEnd = 0;  // offset just past the marker; 0 for none
  TrailerPlace place = TrailerPlace::None;
  TrailerFault fault = TrailerFault::None;
  std::string detail;            // for a fault: what is wrong, in words, for logs and tools
};

// Where the package's trailer lies in a setup file, with the file's own
// program image and signature taken into account:
// - A file that is no PE image: FindPackageTrailer.
// - A PE image without a certificate table: FindPackageTrailer; when that
//   finds nothing and data follows the program image, the file is cut short.
// - A PE image with a certificate table: the table must end the file and the
//   trailer must end at the table's start, behind at most 7 zero bytes of
//   alignment; nothing at or behind the table's start is taken as the
//   package, and a marker inside the table or a trailer elsewhere is a fault.
// A bare setup program (nothing behind its program image but at most its
// certificate table and that alignment) gives place None without a fault.
TrailerLocation LocatePackageTrailer(std::span<const std::uint8_t> image);
// The same, reading only the headers, the end of the file and, for a signed
// image, the certificate table and the bytes ahead of it from `image`.
TrailerLocation LocatePackageTrailer(const ByteSource& image);

// Unmasks a stored trailer word: XOR with the mask, then rotate right.
std::uint32_t UnmaskTrailerWord(std::uint32_t stored, const PackageSettings& settings);
// Masks a trailer word: rotate left, then XOR with the mask.
std::uint32_t MaskTrailerWord(std::uint32_t value, const PackageSettings& settings);

}  // namespace setup::package
