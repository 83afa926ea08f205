// Reading the program image's extent and the security directory out of the
// PE headers.
#include "package/certificate_table.h"

#include <algorithm>
#include <array>

namespace setup::package {
namespace {

constexpr std::size_t kNewHeaderPointer = 0x3C;      // e_lfanew in the DOS header
constexpr std::size_t kFileHeaderSize = 20;          // COFF file header behind "PE\0\0"
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSymbolSize = 18;              // one COFF symbol table record
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kSecurityDirectory = 4;      // IMAGE_DIRECTORY_ENTRY_SECURITY

// Little-endian reads that fail rather than read past the end.
std::optional<std::uint32_t> Read32(const ByteSource& image, std::uint64_t at) {
  if (!RangeInside(at, 4, image.Size())) return std::nullopt;
  std::array<std::uint8_t, 4> p{};
  image.ReadAt(at, p);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::optional<std::uint16_t> Read16(const ByteSource& image, std::uint64_t at) {
  if (!RangeInside(at, 2, image.Size())) return std::nullopt;
  std::array<std::uint8_t, 2> p{};
  image.ReadAt(at, p);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The end of the program image. Every term is a 32-bit field or a small
// multiple of one, summed in 64 bits: no sum can wrap. A header table that
// itself lies beyond the file's end makes the image end there, so a file cut
// inside its headers reads as cut short.
std::uint64_t ProgramImageEnd(const ByteSource& image, std::uint64_t fileHeader, std::uint64_t optional,
                              std::uint16_t optionalSize) {
  std::uint64_t end = optional + optionalSize;
  if (const auto headersSize = Read32(image, optional + 60)) end = std::max<std::uint64_t>(end, *headersSize);

  const std::uint64_t sectionCount = Read16(image, fileHeader + 2).value_or(0);
  const std::uint64_t sections = optional + optionalSize;
  const std::uint64_t sectionsEnd = sections + sectionCount * kSectionHeaderSize;
  end = std::max(end, sectionsEnd);
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t header = sections + i * kSectionHeaderSize;
    const auto rawSize = Read32(image, header + 16);
    const auto rawPointer = Read32(image, header + 20);
    if (!rawSize || !rawPointer) break;  // the section table is cut; sectionsEnd already lies past the file
    if (*rawSize != 0 && *rawPointer != 0) end = std::max(end, std::uint64_t{*rawPointer} + *rawSize);
  }

  // The COFF symbol table and the string table behind it (only in images
  // built with symbols): its first word is the string table's length.
  const auto symbols = Read32(image, fileHeader + 8);
  const auto symbolCount = Read32(image, fileHeader + 12);
  if (symbols && symbolCount && *symbols != 0) {
    const std::uint64_t strings = std::uint64_t{*symbols} + std::uint64_t{*symbolCount} * kSymbolSize;
    const auto stringsSize = Read32(image, strings);
    end = std::max(end, strings + (stringsSize ? std::max<std::uint64_t>(*stringsSize, 4) : 4));
  }
  return end;
}

}  // namespace

std::optional<PeLayout> ReadPeLayout(std::span<const std::uint8_t> image) { return ReadPeLayout(SpanSource(image)); }

std::optional<PeLayout> ReadPeLayout(const ByteSource& image) {
  if (Read16(image, 0) != std::uint16_t{'M' | 'Z' << 8}) return std::nullopt;
  const auto newHeader = Read32(image, kNewHeaderPointer);
  const auto signature = newHeader ? Read32(image, *newHeader) : std::nullopt;
  if (!signature || *signature != 0x00004550) return std::nullopt;  // "PE\0\0"
  const std::uint64_t fileHeader = std::uint64_t{*newHeader} + 4;
  const auto optionalSize = Read16(image, fileHeader + 16);
  const std::uint64_t optional = fileHeader + kFileHeaderSize;
  const auto magic = Read16(image, optional);
  if (!optionalSize || !magic) return std::nullopt;

  std::uint64_t countAt = 0;
  if (*magic == kPe32Magic) {
    countAt = optional + 92;
  } else if (*magic == kPe32PlusMagic) {
    countAt = optional + 108;
  } else {
    return std::nullopt;
  }

  PeLayout layout;
  layout.programImageEnd = ProgramImageEnd(image, fileHeader, optional, *optionalSize);
  const std::uint64_t directories = countAt + 4;
  const std::uint64_t entryAt = directories + 8 * kSecurityDirectory;
  // The directory counts only when the header declares it, inside the
  // optional header, as Windows reads it.
  const auto count = Read32(image, countAt);
  if (!count || *count <= kSecurityDirectory || entryAt + 8 > optional + *optionalSize) return layout;
  const auto offset = Read32(image, entryAt);
  const auto size = Read32(image, entryAt + 4);
  if (offset && size && *size != 0) layout.certificateTable = CertificateTable{*offset, *size};
  return layout;
}

std::optional<CertificateTable> FindCertificateTable(std::span<const std::uint8_t> image) {
  const auto layout = ReadPeLayout(image);
  if (!layout || !layout->certificateTable) return std::nullopt;
  const CertificateTable table = *layout->certificateTable;
  if (table.offset == 0 || table.offset + table.size > image.size()) return std::nullopt;
  return table;
}

}  // namespace setup::package
