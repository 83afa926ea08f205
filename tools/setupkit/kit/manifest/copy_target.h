// The target folder of a copy item, checked as the setup will use it: the
// setup replaces five folder placeholders and takes everything else
// literally, so a target that is not an absolute path would land beside the
// setup file or at the root of the current drive.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace setupkit {

// Why `target` (a copy item's parameters, UTF-8) would not name an absolute
// folder on the user's machine, as a message beginning with "parameters";
// nothing when it is sound. Sound targets begin with one of the placeholders
// (in any letter case), a drive letter and a backslash, or \\server\share,
// and hold no other "[...]" and no "%NAME%".
std::optional<std::string> CopyTargetProblem(std::string_view target);

// The placeholder closest to `name` (an environment variable or a misspelt
// placeholder, with or without its brackets or percent signs), with brackets.
std::string NearestPlaceholder(std::string_view name);

}  // namespace setupkit
