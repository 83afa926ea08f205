// Creating a folder together with its missing parents (ForceDirectories).
#pragma once
#include <string>

#include "platform/platform.h"

namespace setup::install {

// Creates `folder` and all its missing parents, one level at a time. The
// outcome is not reported: what fails is left for the later use to run into.
void ForceDirectories(platform::FileSystem& files, std::wstring folder);

}  // namespace setup::install
