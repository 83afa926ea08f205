// The application's values written into its product key once the setup
// items have succeeded.
#pragma once
#include "platform/platform.h"
#include "platform/step_log.h"

namespace setup::system {

// Records the application's values under the product key: the user's
// language, and under Wine the Wine mark and a default install folder when
// the recorded one is empty. Each value written is logged.
void WriteProductValues(platform::Platform& os, platform::StepLog& log);

}  // namespace setup::system
