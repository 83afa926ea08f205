// Checks of a setup item against what the setup will do with it: the file
// must be what its kind hands it to (Windows Installer, process start), and
// the parameters of programs are passed as written.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace setupkit {

// Why the file at `path` (shown as `shownAs`) cannot serve an item of
// `kind`, as a message beginning with "source"; nothing when it can or when
// the kind does not care. kind "msi": a compound file; kind "run": a PE
// image, or a batch file (.bat, .cmd), which Windows starts through its
// command interpreter.
std::optional<std::string> ItemFileProblem(std::uint32_t kind, const std::filesystem::path& path,
                                           std::string_view shownAs);

// For kinds "run" and "msi": what in `parameters` (UTF-8) looks like
// something the setup would replace but passes as written (a folder
// placeholder, %NAME%, ${...}), as a message beginning with "parameters";
// nothing otherwise.
std::optional<std::string> ParametersPlaceholderWarning(std::uint32_t kind, std::string_view parameters);

}  // namespace setupkit
