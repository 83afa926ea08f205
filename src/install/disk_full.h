// A full disk while the package's files are unpacked or copied: how the
// setup recognises it and what it tells the user.
#pragma once
#include <string>

#include "platform/platform.h"

namespace setup::install {

// True when the system refused the operation because the disk is full.
bool IsDiskFull(const platform::FileError& error);

// The closing message's note that `file` could not be written, with the
// system's reason from `error`.
std::wstring FailedWriteNote(const platform::FileError& error, const std::wstring& file);

}  // namespace setup::install
