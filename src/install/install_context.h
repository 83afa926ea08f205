// What the installation routines work with: the platform seam and the
// run's log. The routines take it together with exactly the values of the
// run they read, and return what they change.
#pragma once
#include "platform/platform.h"
#include "platform/step_log.h"

namespace setup::install {

// The platform and the log of a run, handed to the installation routines.
struct InstallContext {
  platform::Platform& os;
  platform::StepLog& log;
};

}  // namespace setup::install
