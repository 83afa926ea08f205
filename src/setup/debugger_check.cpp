// The check for an attached debugger (see debugger_check.h).
#include "setup/debugger_check.h"

namespace setup {

bool DebuggerCheckBuiltIn() {
#ifdef SETUP_DEBUGGER_CHECK
  return true;
#else
  return false;
#endif
}

bool DebuggerCheckFires([[maybe_unused]] platform::Platform& os) {
#ifdef SETUP_DEBUGGER_CHECK
  return os.machine.DebuggerPresent();
#else
  return false;
#endif
}

}  // namespace setup
