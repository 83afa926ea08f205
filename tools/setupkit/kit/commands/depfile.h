// The dependency file `setupkit build --depfile` writes: the setup file and
// every file it was made from, in the make syntax that make, Ninja and
// CMake's DEPFILE read.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace setupkit {

// "TARGET: INPUT INPUT …" with absolute paths, blanks and '#' escaped
// with a backslash and '$' doubled, one input per continued line. Raises
// KitError for a path with a line break, which the syntax cannot hold.
std::string DepfileText(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs);

// Writes DepfileText to `depfile` all at once. Raises KitError.
void WriteDepfile(const std::filesystem::path& depfile, const std::filesystem::path& target,
                  const std::vector<std::filesystem::path>& inputs);

}  // namespace setupkit
