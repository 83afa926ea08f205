// The Install Options logic: one check box per optional setup item, and the
// ticked states by item position; or, without the dialog, the items'
// default states.
#pragma once
#include <array>
#include <optional>
#include <vector>

#include "package/records.h"
#include "platform/platform.h"

namespace setup::ui {

// Which optional setup items run, by position in the package's item table.
using ItemSelection = std::array<bool, package::kMaxEntries>;

// The number of optional setup items.
int CountOptionalItems(const std::vector<package::SetupRecord>& items);
// Shows the Install Options dialog, one box per optional item, with the
// header's caption and heading; the ticked items, or nothing when not confirmed.
std::optional<ItemSelection> ShowInstallOptions(platform::Platform& os, const std::vector<package::SetupRecord>& items,
                                                const package::PackageHeader& header);
// Every optional item as its DefaultChecked says.
ItemSelection DefaultSelection(const std::vector<package::SetupRecord>& items);

}  // namespace setup::ui
