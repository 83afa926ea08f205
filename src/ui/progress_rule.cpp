// When the unpack progress window shows (see progress_rule.h).
#include "ui/progress_rule.h"

namespace setup::ui {

bool UnpackProgressAllowed(bool updateMode) { return !updateMode; }

bool ShowUnpackProgress(std::uint64_t elapsedMilliseconds, bool updateMode) {
  return UnpackProgressAllowed(updateMode) && elapsedMilliseconds > kProgressDelayMilliseconds;
}

}  // namespace setup::ui
