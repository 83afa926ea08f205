// Windows-1252, the code page of the package's texts: the characters of its
// bytes 0x80..0x9F, where it differs from Latin-1. The builder encodes the
// manifest's texts with it and the tests' fake platform decodes them, so
// both read the one table.
#pragma once
#include <array>
#include <cstdint>

namespace setup::package {

// The code points of the bytes 0x80..0x9F; 0 marks the five unassigned
// positions (0x81, 0x8D, 0x8F, 0x90, 0x9D). Every other byte is its own
// code point.
inline constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code point of Windows-1252 byte `b`; an unassigned byte gives the C1
// control character of the same value, as Windows does.
inline constexpr char16_t Windows1252CodePoint(std::uint8_t b) {
  if (b < 0x80 || b >= 0xA0) return b;
  const char16_t c = kWindows1252High[b - 0x80];
  return c != 0 ? c : b;
}

}  // namespace setup::package
