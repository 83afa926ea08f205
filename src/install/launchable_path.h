// How long a path may be for Windows to start a program from it or for
// Windows Installer to open a package through it.
#pragma once
#include <cstddef>

namespace setup::install {

// Paths from this length on cannot start a program or reach Windows
// Installer in their long form (MAX_PATH, its NUL included), not even in
// the "\\?\" form.
inline constexpr std::size_t kLongestLaunchablePath = 260;

}  // namespace setup::install
