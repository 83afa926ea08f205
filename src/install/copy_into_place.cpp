// Copying a file into place through a temporary file (see copy_into_place.h).
#include "install/copy_into_place.h"

#include "install/disk_full.h"
#include "platform/wide_text.h"

namespace setup::install {

CopyOutcome CopyIntoPlace(platform::FileSystem& files, std::uint64_t random, const std::wstring& from,
                          const std::wstring& to, bool replace) {
  if (!replace && files.FileExists(to)) return {false, L"the file there is kept"};
  // Beside the target, so the rename stays within one folder and one disk.
  const std::wstring temporary = to + L".~" + platform::Hex16(random) + L".tmp";
  try {
    files.CopyToNewFile(from, temporary);
    files.MoveFile(temporary, to, replace);
    return {true, {}};
  } catch (const platform::FileError& error) {
    files.DeleteFile(temporary);
    if (IsDiskFull(error)) throw;
    return {false, platform::Utf8ToWide(error.what())};
  }
}

}  // namespace setup::install
