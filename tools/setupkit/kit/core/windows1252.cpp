// UTF-8 <-> Windows-1252 for the package's short texts.
#include "kit/core/windows1252.h"

#include <array>
#include <cstdio>

#include "package/windows1252.h"

namespace setupkit {
namespace {

using setup::package::kWindows1252High;

std::optional<unsigned char> ToByte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
    if (kWindows1252High[i] != 0 && kWindows1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

// Reads one UTF-8 sequence at `pos`; nullopt for a broken one.
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(s[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) { extra = 1; c = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; c = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; c = lead & 0x07; }
  else return std::nullopt;
  for (int i = 0; i < extra; ++i) {
    if (pos >= s.size()) return std::nullopt;
    const auto b = static_cast<unsigned char>(s[pos]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
    ++pos;
  }
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Encoded1252 EncodeWindows1252(std::string_view utf8) {
  Encoded1252 result;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto c = NextCodePoint(utf8, pos);
    if (!c) {
      result.unmappable = U'\uFFFD';
      return result;
    }
    const auto byte = ToByte(*c);
    if (!byte) {
      result.unmappable = *c;
      return result;
    }
    result.bytes += static_cast<char>(*byte);
  }
  return result;
}

std::string DecodeWindows1252(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    AppendUtf8(out, setup::package::Windows1252CodePoint(b));
  }
  return out;
}

std::string CodePointName(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace setupkit
