// The one information message box, usable before and after the installer
// object exists (start-up needs it on both sides).
#pragma once
#include <string>

#include "platform/platform.h"
#include "setup/setup_log.h"

namespace setup {

// Shows `text` with the caption "Info", the information icon and an OK
// button, no owner window; returns when the user closed the box.
void ShowInfo(sys::Platform& os, const std::wstring& text);

// The same box as a step of a run: logged, and in quiet mode only logged.
void ShowInfo(sys::Platform& os, SetupLog& log, bool quiet, const std::wstring& text);

}  // namespace setup
