// "Did you mean": the known name closest to one a person wrote.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setupkit {

// The name of `known` nearest to `written` (letters swapped, dropped, added
// or changed, ignoring letter case), when it is near enough to be the one
// meant: at most two edits, and fewer than half the written name's letters.
std::optional<std::string> NearestName(std::string_view written, const std::vector<std::string_view>& known);

}  // namespace setupkit
