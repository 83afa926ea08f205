// The setup's check for an attached debugger, made at start-up and once
// more at the end of loading the package. Builds made for debugging leave
// it out (CMake option SETUP_DEBUGGER_CHECK).
#pragma once
#include "platform/platform.h"

namespace setup {

// True when the check is built in and a debugger is attached.
bool DebuggerCheckFires(platform::Platform& os);

// True when this build carries the check.
bool DebuggerCheckBuiltIn();

}  // namespace setup
