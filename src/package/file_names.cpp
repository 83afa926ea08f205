// Plain file names: the checks behind FileNameFault, written once for 8-bit
// and wide names.
#include "package/file_names.h"

#include <array>
#include <string_view>
#include <type_traits>

namespace setup::package {
namespace {

// ASCII upper case; every other code unit stays as it is.
template <typename Char>
Char Upper(Char c) {
  return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - ('a' - 'A')) : c;
}

// The superscript digits one, two and three: code points 0xB9, 0xB2, 0xB3,
// which Windows-1252 stores as the same byte values.
template <typename Char>
bool IsSuperscriptDigit(Char c) {
  const auto u = static_cast<std::make_unsigned_t<Char>>(c);
  return u == 0xB9 || u == 0xB2 || u == 0xB3;
}

template <typename Char>
bool EqualsUpper(std::basic_string_view<Char> text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (Upper(text[i]) != static_cast<Char>(upper[i])) return false;
  return true;
}

// The part Windows compares with the device names: up to the first dot,
// without the spaces in front of it.
template <typename Char>
bool IsDeviceName(std::basic_string_view<Char> name) {
  std::basic_string_view<Char> stem = name.substr(0, name.find(Char('.')));
  while (!stem.empty() && stem.back() == Char(' ')) stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsUpper(stem, device)) return true;
  if (stem.size() != 4) return false;
  const auto prefix = stem.substr(0, 3);
  if (!EqualsUpper(prefix, "COM") && !EqualsUpper(prefix, "LPT")) return false;
  const Char digit = stem[3];
  return (digit >= Char('1') && digit <= Char('9')) || IsSuperscriptDigit(digit);
}

template <typename Char>
const char* Fault(std::basic_string_view<Char> name) {
  if (name.empty()) return "is empty";
  if (name.size() == 1 && name[0] == Char('.')) return "is \".\", which names the folder itself";
  if (name.size() == 2 && name[0] == Char('.') && name[1] == Char('.')) return "is \"..\", which names the parent folder";
  for (Char c : name) {
    if (c == Char('\\') || c == Char('/') || c == Char(':')) return "holds '\\', '/' or ':' (a folder part or a drive)";
    if (static_cast<std::make_unsigned_t<Char>>(c) < 0x20) return "holds a control character";
  }
  if (name.back() == Char('.') || name.back() == Char(' ')) return "ends in a dot or a space, which Windows drops";
  if (IsDeviceName(name)) return "is a reserved device name of Windows";
  return nullptr;
}

}  // namespace

const char* FileNameFault(std::string_view name) { return Fault(name); }
const char* FileNameFault(std::wstring_view name) { return Fault(name); }

}  // namespace setup::package
