// The order in which a package's setup items run.
#include "package/run_order.h"

#include <algorithm>
#include <numeric>

namespace setup::package {

std::vector<std::size_t> RunSequence(const std::vector<SetupRecord>& items) {
  std::vector<std::size_t> sequence(items.size());
  std::iota(sequence.begin(), sequence.end(), std::size_t{0});
  std::stable_sort(sequence.begin(), sequence.end(),
                   [&](std::size_t a, std::size_t b) { return items[a].Order < items[b].Order; });
  return sequence;
}

}  // namespace setup::package
