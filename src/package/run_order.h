// The order in which a package's setup items run: by `Order`, items with
// equal order numbers in table order. Shared by the setup and the builder.
#pragma once
#include <cstddef>
#include <vector>

#include "package/records.h"

namespace setup::package {

// Positions of `items` in the order they run (a stable sort by Order).
std::vector<std::size_t> RunSequence(const std::vector<SetupRecord>& items);

}  // namespace setup::package
