// The command-line switch test, usable before the installer object exists
// (start-up reads the quiet and log switches before anything is shown).
#pragma once
#include <string_view>

#include "system/platform.h"

namespace setup {

// True when the command line holds the switch whose stored scrambled text
// is given: a parameter after the program path that equals it, upper-cased,
// as a whole.
bool HasSwitch(sys::Session& session, std::wstring_view storedSwitch);

}  // namespace setup
