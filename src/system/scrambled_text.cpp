// Restores the plain wording of texts stored scrambled (see scrambled_text.h).
#include "system/scrambled_text.h"

namespace setup::system {

std::wstring DescrambleText(std::wstring_view stored) {
  std::wstring plain;
  plain.reserve(stored.size());
  // The last stored code unit gives the first character of the result.
  for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
    const auto code = static_cast<std::uint32_t>(*it);
    if (code >= 32 && code <= 255) {
      plain.push_back(static_cast<wchar_t>(kDescramblingTable[code]));
    } else {
      plain.push_back(*it);
    }
  }
  return plain;
}

}  // namespace setup::system
