// The programs installed on the machine, as the local machine's Uninstall
// keys (native and 32-bit twin) name them: what the companion tests ask of
// them is whether a program of a given name is among them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace setup::system {

// The display name of each subkey of the Uninstall key and then of its
// 32-bit twin, in the registry's order; an entry whose name is missing or
// unreadable gives an empty name, a subkey that does not open none. From
// Windows 6 on, a 32-bit process on 64-bit Windows reads the 64-bit view.
// Raises when Windows cannot tell whether the process runs under WOW64;
// a scan that fails later keeps the names found so far.
std::vector<std::wstring> InstalledProgramNames(platform::Platform& os);

// How many of `names` begin with `prefix`, A..Z folded; none for an empty prefix.
std::size_t CountOfPrograms(const std::vector<std::wstring>& names, const std::wstring& prefix);

}  // namespace setup::system
