// The rule for the names of a package's files: each is unpacked into the
// setup's private temporary folder under its name, so a name must be a plain
// file name that Windows keeps as it stands. Shared by the setup and the
// package builder.
#pragma once
#include <string_view>

namespace setup::package {

// Why `name` is no plain file name, or nullptr when it is one. Refused: an
// empty name, "." and "..", '\', '/' and ':', control characters, a trailing
// dot or space (Windows drops them), and the reserved device names (CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM1..COM9, LPT1..LPT9, also with
// superscript digits and with any extension), in any letter case. The
// 8-bit form reads superscript digits as Windows-1252 holds them.
const char* FileNameFault(std::string_view name);
// The same for a name as turned into wide text.
const char* FileNameFault(std::wstring_view name);

}  // namespace setup::package
