// The little JSON setupkit writes by hand: string literals.
#pragma once
#include <string>
#include <string_view>

namespace setupkit {

// `text` (UTF-8) as a JSON string literal with quotes, escaping quotes,
// backslashes and control characters; bytes that are no UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace setupkit
