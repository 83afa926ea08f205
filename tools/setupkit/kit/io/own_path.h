// The path of the running setupkit itself.
#pragma once
#include <filesystem>

namespace setupkit {

// The running program's own file (/proc/self/exe; the module file name on
// Windows). Raises KitError when the system does not tell.
std::filesystem::path OwnProgramPath();

}  // namespace setupkit
