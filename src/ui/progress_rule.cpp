// When the unpack progress window shows (see progress_rule.h).
#include "ui/progress_rule.h"

namespace setup::ui {

bool UnpackProgressAllowed(bool updateMode, bool quiet) { return !updateMode && !quiet; }

bool ShowUnpackProgress(std::uint64_t elapsedMilliseconds, bool updateMode, bool quiet) {
  return UnpackProgressAllowed(updateMode, quiet) && elapsedMilliseconds > kProgressDelayMilliseconds;
}

}  // namespace setup::ui
