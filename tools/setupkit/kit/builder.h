// Building a setup file from a checked manifest and a setup stub.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "kit/manifest.h"
#include "package/package_writer.h"

namespace setupkit {

// Setup files must stay below this size: the format's offsets are 32-bit signed.
inline constexpr std::uint64_t kSetupFileLimit = std::uint64_t{1} << 31;

// The package's records and data: one file-table entry and one setup record
// per item, the header texts, flags, version and picture. Reads the sources.
setup::package::PackageContents MakePackageContents(const Manifest& manifest);

// What a build chose: the package's pack mode and why.
struct BuildReport {
  std::int32_t packMode = 1;
  std::string packModeReason;  // "as the manifest asks", or "auto: " and the sizes that decided
};

// The complete setup file: `stub` followed by the package, written with the
// built-in format settings and read back once as a check. Files are
// compressed on `threads` threads (0: one per processor); the result does not
// depend on it. Fills `report` when given. Raises KitError.
std::vector<std::uint8_t> BuildSetupImage(const Manifest& manifest, std::span<const std::uint8_t> stub,
                                          unsigned threads = 0, BuildReport* report = nullptr);

// Builds `output` from a manifest and a stub file. Nothing is left at
// `output` when it fails (KitError); an existing file there stays untouched.
void BuildSetupFile(const Manifest& manifest, const std::filesystem::path& stub,
                    const std::filesystem::path& output, unsigned threads = 0, BuildReport* report = nullptr);

// LoadManifest and BuildSetupFile in one: the `build` command.
void BuildFromManifest(const std::filesystem::path& manifest, const std::filesystem::path& stub,
                       const std::filesystem::path& output, BuildReport* report = nullptr);

}  // namespace setupkit
