// The optional downloads dialog on Windows: heading, explanation, a check
// list of tools, the current row's description, Download and Skip.
#pragma once
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace setup::ui::win32 {

// Shows the dialog modally: the rows' ticked states after Download, absent
// after Skip or the close button. Download is enabled only while at least
// one row is ticked; Escape does nothing (no cancel button).
std::optional<std::vector<bool>> RunDownloadDialog(const platform::DownloadDialogTexts& texts,
                                                    const std::vector<platform::DownloadRow>& rows);

}  // namespace setup::ui::win32
