// How long a path may be for Windows to start a program from it or for
// Windows Installer to open a package through it, and the form of a path
// that is too long.
#pragma once
#include <cstddef>
#include <string>

#include "install/install_context.h"

namespace setup::install {

// Paths from this length on cannot start a program or reach Windows
// Installer in their long form (MAX_PATH, its NUL included), not even in
// the "\\?\" form.
inline constexpr std::size_t kLongestLaunchablePath = 260;

// `path` as a started program or Windows Installer can take it: its short
// (8.3) form when it (with `reserve` more characters to come behind it)
// is too long for them and the volume has one, with a log line under
// `label` saying which form is used.
std::wstring LaunchablePath(const InstallContext& run, const std::wstring& path, const std::wstring& label,
                            std::size_t reserve = 0);

}  // namespace setup::install
