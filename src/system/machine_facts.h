// Machine facts shared by the installer object and the installed-programs
// list (which asks the same WOW64 question on its own).
#pragma once
#include "platform/platform.h"

namespace setup {

// True when this 32-bit process runs on 64-bit Windows. False when the
// system has no IsWow64Process; raises std::runtime_error
// ("IsWow64: bad process handle") when the query fails. Never cached.
bool QueryWow64(sys::Machine& machine);

}  // namespace setup
