// Start-up of the setup program: the program's entry logic, from setting the
// application title to the exit code.
#pragma once
#include "system/platform.h"

namespace setup {

// Runs the whole program on `platform` and returns the process exit code:
// 0 after every orderly ending, 1 when an error escaped every handler (it
// has then been shown in the last-resort error box).
int RunSetup(sys::Platform& platform);

}  // namespace setup
