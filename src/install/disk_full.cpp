// A full disk while unpacking or copying, and the closing message's note
// of it (see disk_full.h).
#include "install/disk_full.h"

#include "platform/step_log.h"
#include "platform/wide_text.h"
#include "system/scrambled_text.h"
#include "system/stored_texts.h"

namespace setup::install {

bool IsDiskFull(const platform::FileError& error) {
  return error.Code() == platform::kErrorDiskFull || error.Code() == platform::kErrorHandleDiskFull;
}

std::wstring FailedWriteNote(const platform::FileError& error, const std::wstring& file) {
  // The system's own words for the reason; its whole message when it has none.
  const std::wstring reason = error.Reason().empty() ? platform::Utf8ToWide(error.what()) : error.Reason();
  return system::DescrambleText(system::kCannotWriteFile) + platform::Quoted(file) + L": " + reason;
}

}  // namespace setup::install
