// Reading the package's short texts (single-byte, ANSI code page) as wide
// text for the screens and messages.
#pragma once
#include <string>

#include "package/records.h"
#include "platform/platform.h"

namespace setup::package {

// The short text converted with the system's ANSI code page. A length byte
// above the field's capacity is cut to the capacity.
template <std::size_t Capacity>
std::wstring HeaderText(platform::Session& session, const ShortText<Capacity>& text) {
  return session.AnsiToWide(text.bytes());
}

// True when the short text's length byte is 0.
template <std::size_t Capacity>
bool IsEmptyText(const ShortText<Capacity>& text) {
  return text.length == 0;
}

}  // namespace setup::package
