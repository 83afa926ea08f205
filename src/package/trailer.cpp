// The trailer: its marker, the scan for it at the end of the setup file and
// the masking of the two trailer words.
#include "package/trailer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "package/certificate_table.h"

namespace setup::package {
namespace {

// The marker bytes, each XOR a per-position key (kMarkerKey + 0x3D * i), so
// the marker itself never stands in the program image.
constexpr std::uint8_t kMarkerKey = 0x6B;
constexpr std::uint8_t kStoredMarker[8] = {0x87, 0x4D, 0x05, 0x05, 0xBB, 0xD0, 0xEC, 0x0A};

constexpr std::array<std::uint8_t, 8> Unscramble(const std::uint8_t (&stored)[8], std::uint8_t key) {
  std::array<std::uint8_t, 8> out{};
  for (unsigned i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(stored[i] ^ static_cast<std::uint8_t>(key + 0x3D * i));
  return out;
}
static_assert(Unscramble(kStoredMarker, kMarkerKey) ==
              std::array<std::uint8_t, 8>{0xEC, 0xE5, 0xE0, 0x27, 0xE4, 0x4C, 0x35, 0x1C});

}  // namespace

std::array<std::uint8_t, 8> PackageMarker() {
  // The key is read through a volatile object, so the optimiser cannot fold
  // the unscrambling into constants holding the marker.
  volatile std::uint8_t key = kMarkerKey;
  return Unscramble(kStoredMarker, key);
}

// The scan starts 6000 bytes before the end and finds a marker whose first
// byte lies from there up to 8 bytes before the end; the lowest occurrence
// wins. A file shorter than 6000 bytes is scanned from its first byte.
std::uint64_t FindPackageTrailer(std::span<const std::uint8_t> image) {
  const auto marker = PackageMarker();
  const std::size_t size = image.size();
  if (size < marker.size()) return 0;
  const std::size_t first = size > kTrailerScanWindow ? size - kTrailerScanWindow : 0;
  for (std::size_t pos = first; pos + marker.size() <= size; ++pos) {
    if (image[pos] == marker[0] && std::memcmp(image.data() + pos, marker.data(), marker.size()) == 0)
      return pos + marker.size();
  }
  return 0;
}

// Signing tools append the certificate table behind everything else (padded
// to 8 bytes), so a long signature pushes the trailer out of the window at
// the file's end; ahead of the table the package ends exactly as written.
TrailerLocation LocatePackageTrailer(std::span<const std::uint8_t> image) {
  if (const std::uint64_t end = FindPackageTrailer(image); end != 0) return {end, TrailerPlace::FileEnd};
  const auto table = FindCertificateTable(image);
  if (!table || !table->EndsFile(image.size())) return {};
  const std::uint64_t end = FindPackageTrailer(image.first(static_cast<std::size_t>(table->offset)));
  if (end == 0) return {};
  return {end, TrailerPlace::BeforeCertificateTable};
}

std::uint32_t UnmaskTrailerWord(std::uint32_t stored, const PackageSettings& settings) {
  return std::rotr(stored ^ settings.trailerMask, static_cast<int>(settings.trailerRotation));
}

std::uint32_t MaskTrailerWord(std::uint32_t value, const PackageSettings& settings) {
  return std::rotl(value, static_cast<int>(settings.trailerRotation)) ^ settings.trailerMask;
}

}  // namespace setup::package
