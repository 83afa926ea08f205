// A full disk while the package's files are unpacked or copied: how the
// setup recognises it and what it tells the user.
#pragma once
#include "platform/platform.h"

namespace setup::install {

// True when the system refused the operation because the disk is full.
bool IsDiskFull(const sys::FileError& error);

}  // namespace setup::install
