// The layout of a setup file's own program image: where its PE image ends and
// where an Authenticode signature (the certificate table) lies. A vendor signs
// the finished setup file, and the signature is appended behind the package.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "package/byte_source.h"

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

// What the PE headers of a file say about where things lie in it.
struct PeLayout {
  // End of the program image: the furthest of the headers, every section's
  // raw data and the COFF symbol table. May lie beyond the file's end when
  // the file is cut short.
  std::uint64_t programImageEnd = 0;
  // The certificate table as the security directory declares it (a non-zero
  // size); it may reach outside the file. Absent for an unsigned image.
  std::optional<CertificateTable> certificateTable;
};

// The layout of `image` when it is a PE image (PE32 or PE32+); nullopt
// otherwise. Every header field is bounds-checked and every position is
// computed in 64 bits, so hostile headers cannot wrap.
std::optional<PeLayout> ReadPeLayout(std::span<const std::uint8_t> image);
// The same, reading only the headers' bytes from `image`.
std::optional<PeLayout> ReadPeLayout(const ByteSource& image);

// The certificate table of `image` when it is a PE image whose security
// directory names a non-empty table inside the file; nullopt otherwise.
std::optional<CertificateTable> FindCertificateTable(std::span<const std::uint8_t> image);

}  // namespace setup::package
