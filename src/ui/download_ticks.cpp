// The downloads dialog's tick (see download_ticks.h).
#include "ui/download_ticks.h"

#include <algorithm>

namespace setup::ui {

TickResult DownloadTicker::Tick(int currentRow, const std::vector<bool>& ticked) {
  TickResult result;
  if (currentRow != lastIndex_) {
    const bool known = currentRow >= 0 && static_cast<std::size_t>(currentRow) < descriptions_.size();
    result.memoText = known ? descriptions_[static_cast<std::size_t>(currentRow)] : std::wstring{};
    lastIndex_ = currentRow;
  }
  result.downloadEnabled = std::find(ticked.begin(), ticked.end(), true) != ticked.end();
  return result;
}

}  // namespace setup::ui
