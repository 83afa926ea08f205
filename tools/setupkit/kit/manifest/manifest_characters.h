// A check of the manifest text ahead of the TOML parser: characters outside
// ASCII only where TOML allows them, in strings and comments. The TOML
// library tests such characters elsewhere against a whitespace table with
// unhandled ranges (Latin-1 letters among them), which is undefined
// behaviour; refusing them first gives the same outcome, an error, safely.
#pragma once
#include <string_view>

namespace setupkit {

// Raises KitError ("shownAs:LINE:COLUMN: ...") for the first character
// outside ASCII that stands outside a string or comment, that is escaped by
// a backslash, or that follows a line-ending backslash in a multi-line
// string. Anything else, valid TOML or not, is left to the parser.
void RefuseMisplacedNonAscii(std::string_view text, std::string_view shownAs);

}  // namespace setupkit
