// The nearest known name by edit distance, a swap of neighbours counting as one edit.
#include "kit/manifest/nearest_name.h"

#include <algorithm>

namespace setupkit {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits (insert, delete, change, swap of two neighbours) from `a` to `b`.
std::size_t Distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

}  // namespace

std::optional<std::string> NearestName(std::string_view written, const std::vector<std::string_view>& known) {
  constexpr std::size_t kLongestCompared = 64;  // longer names are no typing slip
  if (written.empty() || written.size() > kLongestCompared) return std::nullopt;
  std::optional<std::string> best;
  std::size_t bestDistance = 3;
  for (std::string_view name : known) {
    const std::size_t distance = Distance(written, name);
    if (distance < bestDistance && distance * 2 < written.size()) {
      bestDistance = distance;
      best = std::string(name);
    }
  }
  return best;
}

}  // namespace setupkit
