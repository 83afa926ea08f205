// Start-up of the setup program: the program's entry logic, from setting the
// application title to the exit code.
#pragma once
#include "platform/platform.h"

namespace setup {

// Runs the whole program on `platform` and returns the process exit code:
// 0 after every orderly ending, 1 when an error escaped every handler (it
// has then been shown in the last-resort error box); with the quiet switch
// the code of how the run ended (exit_codes.h) and no box at all.
int RunSetup(platform::Platform& platform);

}  // namespace setup
