// Starting a program and waiting for its end on Windows (CreateProcessW).
#pragma once
#include "platform/platform.h"

namespace setup::platform::win32 {

// The Processes seam over CreateProcessW, WaitForSingleObject and
// GetExitCodeProcess.
class Win32Processes final : public platform::Processes {
 public:
  platform::ProcessOutcome StartAndWait(const std::wstring& application, const std::wstring& commandLine,
                                   std::uint16_t showWindow) override;
};

}  // namespace setup::platform::win32
