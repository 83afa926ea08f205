// Copying a file into its target folder so that the target is never left
// half written: the copy goes to a temporary name beside the target and is
// renamed over it only once complete.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace setup::install {

// How one copy went.
struct CopyOutcome {
  bool copied = false;
  std::wstring why;  // why not, when not copied
};

// Copies `from` to `to` through a fresh temporary file beside `to` (its name
// made from `random`), renamed to `to` once complete. With `replace` an
// existing `to` is replaced in one step, else it stays as it is. A copy that
// fails leaves `to` as it was, removes the temporary file and is reported
// in the outcome; when the disk is full the platform::FileError is raised
// instead, after the temporary file was removed.
CopyOutcome CopyIntoPlace(platform::FileSystem& files, std::uint64_t random, const std::wstring& from,
                          const std::wstring& to, bool replace);

}  // namespace setup::install
