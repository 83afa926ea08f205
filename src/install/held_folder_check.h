// Whether a held folder is where its path says: the one test an elevated
// run makes of every folder it writes into or starts programs from, asked
// through the handle that holds it.
#pragma once
#include <string>

#include "platform/platform.h"

namespace setup::install {

// Why the folder held by `hold` cannot be taken for `path`: not held, a
// junction or mount point now, its final path unreadable or another (a
// junction on the way). Empty when it is where `path` says.
std::wstring HeldFolderFault(platform::HeldFolder* hold, const std::wstring& path);

}  // namespace setup::install
