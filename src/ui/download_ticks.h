// The downloads dialog's tick: once before the dialog shows and on every
// change of the list, the description follows the current row, rewritten
// only when the row changed, and Download is enabled while a row is ticked.
// The Windows dialog (ui/win32/download_dialog.cpp) runs it on the list's
// notifications and applies what it says.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace setup::ui {

// What one tick changes.
struct TickResult {
  std::optional<std::wstring> memoText;  // the description's new text; absent: leave it as it is
  bool downloadEnabled = false;
};

class DownloadTicker {
 public:
  // `descriptions`: the rows' descriptions (InfoList), by row.
  explicit DownloadTicker(std::vector<std::wstring> descriptions) : descriptions_(std::move(descriptions)) {}

  // One tick, given the current row (-1: none) and the rows' ticked states.
  TickResult Tick(int currentRow, const std::vector<bool>& ticked);

  // The row whose description is shown; -1 before the first tick. Only the
  // tests read it, to check which row a tick settled on.
  int LastIndex() const { return lastIndex_; }

 private:
  std::vector<std::wstring> descriptions_;
  int lastIndex_ = -1;
};

}  // namespace setup::ui
