// Facts about the machine the setup decides on: 32-bit process on 64-bit
// Windows, membership of the Administrators group, running under Wine.
// Each asks afresh; nothing is cached.
#pragma once
#include "platform/platform.h"

namespace setup::system {

// True when this 32-bit process runs on 64-bit Windows. False when the
// system has no IsWow64Process; raises std::runtime_error
// ("IsWow64: bad process handle") when the query fails. Never cached.
bool QueryWow64(platform::Machine& machine);

// True when the process's token lists the Administrators group.
bool IsAdministrator(platform::Machine& machine);

// True when the program runs under Wine.
bool IsWine(platform::Platform& platform);

}  // namespace setup::system
