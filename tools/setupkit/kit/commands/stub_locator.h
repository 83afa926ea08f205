// Finding the setup stub (the program image a package is appended to) when
// the user gives none: the project's own setup-<arch>.exe beside setupkit,
// or where an installation puts it (<prefix>/lib/setupkit beside
// <prefix>/bin/setupkit).
#pragma once
#include <filesystem>
#include <string_view>

namespace setupkit {

// The stub for `arch` ("x86" or "x64") in `toolFolder`: setup-<arch>.exe.
// Raises KitError telling the user to pass --stub when it is not there.
std::filesystem::path StubInFolder(const std::filesystem::path& toolFolder, std::string_view arch);

// StubInFolder for the folder of the running setupkit.
std::filesystem::path StubBesideTool(std::string_view arch);

// The stub setupkit uses without --stub: setup-<arch>.exe beside the
// running setupkit, else in ../lib/setupkit from its folder (the installed
// layout). Raises KitError naming both places when neither holds it.
std::filesystem::path DefaultStub(std::string_view arch);

}  // namespace setupkit
