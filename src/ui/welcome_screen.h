// The welcome screen's logic: the decoded picture (with the small Wine
// picture drawn in under Wine), the title and the version line. The window
// itself lies behind the platform seam.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "package/records.h"
#include "platform/platform.h"

namespace setup::ui {

// Shows the welcome screen for the package's `picture` (JPEG bytes) and
// header; true when confirmed. A picture that cannot be decoded raises
// before any window shows.
bool ShowWelcomeScreen(platform::Platform& os, const std::optional<std::vector<std::uint8_t>>& picture,
                       const package::PackageHeader& header);

}  // namespace setup::ui
