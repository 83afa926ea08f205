// The dependency file `setupkit build --depfile` writes: the setup file and
// every file it was made from, in the make syntax that make, Ninja and
// CMake's DEPFILE read.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace setupkit {

// "TARGET: INPUT INPUT …" with absolute paths, one input per continued line,
// each written so that GNU make, Ninja and CMake's DEPFILE reading all take
// it back as that one path: blanks escaped with a backslash. Raises
// KitError depfile-path naming the first path that cannot be written so:
// one with a control character (a line break, a tab), a character make
// reads as rule syntax, a wildcard or shell text (';', '=', '*', '?', '[',
// ']', '&', '|', '<', '>', '^', quotes, '`'), '#', '$' or ':' (escapes
// exist for make and Ninja, but CMake reads them as other paths; a Windows
// drive's ':' is fine), a backslash (on Windows the paths are written with
// '/'), or ending in ')' (make takes it for an archive member).
std::string DepfileText(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs);

// Writes DepfileText to `depfile` all at once. Raises KitError.
void WriteDepfile(const std::filesystem::path& depfile, const std::filesystem::path& target,
                  const std::vector<std::filesystem::path>& inputs);

}  // namespace setupkit
