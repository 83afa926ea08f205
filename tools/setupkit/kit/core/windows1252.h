// Conversion between UTF-8 and Windows-1252, the code page of the package's
// texts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace setupkit {

// The outcome of encoding: the Windows-1252 bytes, or the first character
// that the code page cannot hold.
struct Encoded1252 {
  std::string bytes;                       // valid when `unmappable` is empty
  std::optional<char32_t> unmappable;      // the refused code point (U+FFFD for broken UTF-8)
};

// Encodes UTF-8 text as Windows-1252. The five unassigned positions
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) are never produced.
Encoded1252 EncodeWindows1252(std::string_view utf8);

// Decodes Windows-1252 bytes to UTF-8; an unassigned byte gives the C1
// control character of the same value, as Windows does.
std::string DecodeWindows1252(std::string_view bytes);

// "U+4E2D" style name of a code point, for messages.
std::string CodePointName(char32_t c);

}  // namespace setupkit
