// The certificate table of a signed Windows program: where an Authenticode
// signature lies in a PE image. A vendor signs the finished setup file, and
// the signature is appended behind the package.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace setup::package {

// Position and length of a PE image's certificate table (the security
// directory, whose address is a file offset rather than a memory address).
struct CertificateTable {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // Whether the table is the last thing in a file of `fileSize` bytes, as
  // signing tools put it.
  bool EndsFile(std::uint64_t fileSize) const { return offset + size == fileSize; }
};

// The certificate table of `image` when it is a PE image (PE32 or PE32+)
// whose security directory names a non-empty table inside the file;
// nullopt otherwise. Every header field is bounds-checked.
std::optional<CertificateTable> FindCertificateTable(std::span<const std::uint8_t> image);

}  // namespace setup::package
