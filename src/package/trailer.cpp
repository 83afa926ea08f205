// The trailer: its marker, the scan for it at the end of the setup file and
// the masking of the two trailer words.
#include "package/trailer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

namespace {

// Alignment padding signing tools put between the package and the table.
constexpr std::uint64_t kMaxTablePadding = 7;

TrailerLocation Fault(TrailerFault fault, std::string detail) {
  TrailerLocation location;
  location.fault = fault;
  location.detail = std::move(detail);
  return location;
}

std::string Num(std::uint64_t value) { return std::to_string(value); }

// Bytes read per piece when a range is scanned for the marker.
constexpr std::size_t kScanPiece = std::size_t{1} << 20;

// The offset of the first marker in `image` from `from` on, or nullopt;
// read in pieces that overlap by the marker's length less one.
std::optional<std::uint64_t> FindMarkerFrom(const ByteSource& image, std::uint64_t from) {
  const auto marker = PackageMarker();
  const std::uint64_t size = image.Size();
  std::vector<std::uint8_t> piece;
  for (std::uint64_t at = from; at < size && size - at >= marker.size();) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kScanPiece));
    piece.resize(count);
    image.ReadAt(at, piece);
    for (std::size_t pos = 0; pos + marker.size() <= count; ++pos) {
      if (piece[pos] == marker[0] && std::memcmp(piece.data() + pos, marker.data(), marker.size()) == 0)
        return at + pos;
    }
    if (at + count == size) break;
    at += count - (marker.size() - 1);
  }
  return std::nullopt;
}

// Whether the `count` bytes from `offset` are all zero; the caller bounds `count`.
bool AllZeroAt(const ByteSource& image, std::uint64_t offset, std::uint64_t count) {
  const std::vector<std::uint8_t> bytes = ReadRange(image, offset, static_cast<std::size_t>(count));
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// FindPackageTrailer over the `length` bytes of `image` ending at `end`:
// only its last 6000 bytes are read.
std::uint64_t FindTrailerEndingBy(const ByteSource& image, std::uint64_t start, std::uint64_t end) {
  const std::uint64_t from = end - start > kTrailerScanWindow ? end - kTrailerScanWindow : start;
  const std::vector<std::uint8_t> tail = ReadRange(image, from, static_cast<std::size_t>(end - from));
  const std::uint64_t found = FindPackageTrailer(tail);
  return found == 0 ? 0 : from + found;
}

// A signed PE image: the trailer ends at the table's start, behind at most
// 7 zero bytes; the table ends the file. Nothing at or behind the table's
// start is ever taken as the package.
TrailerLocation LocateAheadOfTable(const ByteSource& image, std::uint64_t imageEnd, const CertificateTable& table) {
  const std::uint64_t size = image.Size();
  const std::string tableText = "the certificate table (offset " + Num(table.offset) + ", " + Num(table.size) + " bytes)";
  if (table.offset == 0 || table.offset > size || table.size > size - table.offset)
    return Fault(TrailerFault::CertificateTableOutsideFile, tableText + " reaches past the end of the file (" +
                                                                Num(size) + " bytes): the file is cut short or damaged");
  if (table.offset < imageEnd)
    return Fault(TrailerFault::CertificateTableOutsideFile,
                 tableText + " lies inside the program image, which ends at offset " + Num(imageEnd));
  if (!table.EndsFile(size)) {
    const std::uint64_t behind = table.offset + table.size;
    std::string detail = tableText + " does not end the file: " + Num(size - behind) + " bytes follow it";
    if (const auto marker = FindMarkerFrom(image, behind))
      detail += ", among them a package trailer ending at offset " + Num(*marker + 8) +
                ", which the signature does not cover";
    return Fault(TrailerFault::DataBehindCertificateTable, std::move(detail));
  }
  if (const auto marker = FindMarkerFrom(image, table.offset))
    return Fault(TrailerFault::TrailerInCertificateTable,
                 "a package trailer ending at offset " + Num(*marker + 8) + " lies inside " + tableText +
                     ", which the signature does not cover");

  const auto marker = PackageMarker();
  // The marker and the padding behind it lie in the 15 bytes ahead of the table.
  const std::uint64_t nearFrom = table.offset > kMaxTablePadding + marker.size() ? table.offset - kMaxTablePadding - marker.size() : 0;
  const std::vector<std::uint8_t> near = ReadRange(image, nearFrom, static_cast<std::size_t>(table.offset - nearFrom));
  for (std::uint64_t padding = 0; padding <= kMaxTablePadding && padding + marker.size() <= table.offset; ++padding) {
    const std::uint64_t end = table.offset - padding;
    const std::uint8_t* at = near.data() + (end - marker.size() - nearFrom);
    if (std::memcmp(at, marker.data(), marker.size()) == 0 &&
        std::all_of(at + marker.size(), at + marker.size() + padding, [](std::uint8_t b) { return b == 0; })) {
      // A trailer the scan at the file's end reaches counts as found there.
      const TrailerPlace place =
          size - (end - marker.size()) <= kTrailerScanWindow ? TrailerPlace::FileEnd : TrailerPlace::BeforeCertificateTable;
      return {end, place, TrailerFault::None, {}};
    }
  }
  const std::uint64_t scanFrom = std::max(imageEnd, table.offset > kTrailerScanWindow ? table.offset - kTrailerScanWindow : 0);
  if (const std::uint64_t end = FindTrailerEndingBy(image, scanFrom, table.offset); end != 0)
    return Fault(TrailerFault::TrailerNotAtCertificateTable,
                 "a package trailer ends at offset " + Num(end) + ", not at the start of " + tableText);
  const std::uint64_t between = table.offset - imageEnd;
  if (between <= kMaxTablePadding && AllZeroAt(image, imageEnd, between))
    return {};  // a signed setup program without a package
  return Fault(TrailerFault::NoTrailer, Num(between) + " bytes lie between the program image (ending at offset " +
                                            Num(imageEnd) + ") and " + tableText +
                                            ", but no package trailer ends at the table's start: the file is damaged");
}

}  // namespace

TrailerLocation LocatePackageTrailer(std::span<const std::uint8_t> image) {
  return LocatePackageTrailer(SpanSource(image));
}

TrailerLocation LocatePackageTrailer(const ByteSource& image) {
  const std::uint64_t size = image.Size();
  const auto layout = ReadPeLayout(image);
  if (!layout) {
    if (const std::uint64_t end = FindTrailerEndingBy(image, 0, size); end != 0)
      return {end, TrailerPlace::FileEnd, {}, {}};
    return {};
  }
  const std::uint64_t imageEnd = layout->programImageEnd;
  if (imageEnd > size)
    return Fault(TrailerFault::ProgramImageCut, "the file ends at offset " + Num(size) +
                                                    ", inside its program image, which ends at offset " +
                                                    Num(imageEnd) + ": the file is cut short");
  if (layout->certificateTable) return LocateAheadOfTable(image, imageEnd, *layout->certificateTable);
  if (const std::uint64_t end = FindTrailerEndingBy(image, 0, size); end != 0)
    return {end, TrailerPlace::FileEnd, {}, {}};
  if (size > imageEnd)
    return Fault(TrailerFault::NoTrailer, Num(size - imageEnd) +
                                              " bytes follow the program image (ending at offset " + Num(imageEnd) +
                                              "), but no package trailer lies in the last 6000 bytes: the file is cut "
                                              "short or damaged");
  return {};  // a bare setup program
}

std::uint32_t UnmaskTrailerWord(std::uint32_t stored, const PackageSettings& settings) {
  return std::rotr(stored ^ settings.trailerMask, static_cast<int>(settings.trailerRotation));
}

std::uint32_t MaskTrailerWord(std::uint32_t value, const PackageSettings& settings) {
  return std::rotl(value, static_cast<int>(settings.trailerRotation)) ^ settings.trailerMask;
}

}  // namespace setup::package
