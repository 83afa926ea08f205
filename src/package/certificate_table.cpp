// Reading the security directory out of the PE headers.
#include "package/certificate_table.h"

namespace setup::package {
namespace {

constexpr std::size_t kNewHeaderPointer = 0x3C;      // e_lfanew in the DOS header
constexpr std::size_t kFileHeaderSize = 20;          // COFF file header behind "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kSecurityDirectory = 4;      // IMAGE_DIRECTORY_ENTRY_SECURITY

// Little-endian reads that fail rather than read past the end.
std::optional<std::uint32_t> Read32(std::span<const std::uint8_t> image, std::uint64_t at) {
  if (at > image.size() || image.size() - at < 4) return std::nullopt;
  const std::uint8_t* p = image.data() + at;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::optional<std::uint16_t> Read16(std::span<const std::uint8_t> image, std::uint64_t at) {
  if (at > image.size() || image.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

}  // namespace

std::optional<CertificateTable> FindCertificateTable(std::span<const std::uint8_t> image) {
  if (image.size() < 2 || image[0] != 'M' || image[1] != 'Z') return std::nullopt;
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
  const std::uint64_t directories = countAt + 4;
  const std::uint64_t entryAt = directories + 8 * kSecurityDirectory;
  // The directory must be one the header declares, inside the optional header.
  const auto count = Read32(image, countAt);
  if (!count || *count <= kSecurityDirectory || entryAt + 8 > optional + *optionalSize) return std::nullopt;
  const auto offset = Read32(image, entryAt);
  const auto size = Read32(image, entryAt + 4);
  if (!offset || !size || *offset == 0 || *size == 0) return std::nullopt;
  if (std::uint64_t{*offset} + *size > image.size()) return std::nullopt;
  return CertificateTable{*offset, *size};
}

}  // namespace setup::package
