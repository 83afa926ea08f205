// A full disk while unpacking or copying (see disk_full.h), and the
// installer object's note of it for the closing message.
#include "install/disk_full.h"

#include "platform/wide_text.h"
#include "setup/installer.h"
#include "system/stored_texts.h"

namespace setup {

bool install::IsDiskFull(const sys::FileError& error) {
  return error.Code() == sys::kErrorDiskFull || error.Code() == sys::kErrorHandleDiskFull;
}

void TDataModule1::NoteFailedWrite(const sys::FileError& error, const std::wstring& file) {
  // The system's own words for the reason; its whole message when it has none.
  const std::wstring reason = error.Reason().empty() ? Utf8ToWide(error.what()) : error.Reason();
  FailureDetail = DescrambleText(kCannotWriteFile) + Quoted(file) + L": " + reason;
}

}  // namespace setup
