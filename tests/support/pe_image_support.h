// Program images for the tests: a small PE image with one section, and the
// certificate table that signing tools append behind a finished setup file.
#pragma once
#include <cstdint>
#include <vector>

namespace setup::testing_support {

inline void Put32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void Put16(std::vector<std::uint8_t>& file, std::size_t at, std::uint16_t value) {
  file[at] = static_cast<std::uint8_t>(value);
  file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Where the headers of MakeProgramImage lie.
inline constexpr std::size_t kPeFileHeader = 0x84;  // behind "PE\0\0" at 0x80
inline constexpr std::size_t kPeOptionalHeader = kPeFileHeader + 20;

// The security directory entry of an image made by MakeProgramImage.
inline std::size_t SecurityDirectoryAt(bool pe32Plus = true) {
  return kPeOptionalHeader + (pe32Plus ? 112 : 96) + 8 * 4;
}

// A PE image (PE32+ or PE32) of `size` bytes: 0x200 bytes of headers and one
// section whose raw data fills the rest. No byte sequence in it is a
// package marker.
inline std::vector<std::uint8_t> MakeProgramImage(std::size_t size, bool pe32Plus = true) {
  std::vector<std::uint8_t> file(size);
  for (std::size_t i = 0x200; i < size; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 3);
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, 0x80);
  Put32(file, 0x80, 0x00004550);  // "PE\0\0"
  Put16(file, kPeFileHeader, pe32Plus ? 0x8664 : 0x14C);
  Put16(file, kPeFileHeader + 2, 1);                            // one section
  const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
  Put16(file, kPeFileHeader + 16, optionalSize);
  Put16(file, kPeOptionalHeader, pe32Plus ? 0x20B : 0x10B);
  Put32(file, kPeOptionalHeader + 60, 0x200);                   // SizeOfHeaders
  Put32(file, kPeOptionalHeader + (pe32Plus ? 108 : 92), 16);   // NumberOfRvaAndSizes
  const std::size_t section = kPeOptionalHeader + optionalSize;
  Put32(file, section, 0x7865742E);                             // ".tex"
  Put32(file, section + 16, static_cast<std::uint32_t>(size - 0x200));  // SizeOfRawData
  Put32(file, section + 20, 0x200);                             // PointerToRawData
  return file;
}

// Points the security directory of `file` at `offset`, `size` bytes.
inline void SetSecurityDirectory(std::vector<std::uint8_t>& file, std::uint32_t offset, std::uint32_t size,
                                 bool pe32Plus = true) {
  Put32(file, SecurityDirectoryAt(pe32Plus), offset);
  Put32(file, SecurityDirectoryAt(pe32Plus) + 4, size);
}

// Signs `file` as signing tools do: zero bytes up to a multiple of 8, then a
// certificate table of `tableSize` bytes (filler that holds no marker) named
// by the security directory. Returns the table's offset.
inline std::size_t AppendCertificateTable(std::vector<std::uint8_t>& file, std::size_t tableSize,
                                          bool pe32Plus = true) {
  file.resize((file.size() + 7) / 8 * 8, 0);
  const std::size_t offset = file.size();
  for (std::size_t i = 0; i < tableSize; ++i) file.push_back(static_cast<std::uint8_t>(i * 13 + 5));
  SetSecurityDirectory(file, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(tableSize), pe32Plus);
  return offset;
}

}  // namespace setup::testing_support
