// Reading the manifest's [package] table: the pack mode, the version, the
// texts, the welcome picture, the icon and the version information.
#pragma once
#include <filesystem>

#include "kit/manifest/manifest.h"
#include "kit/manifest/manifest_reading.h"

namespace setupkit::manifest_reading {

// Reads [package] of `root` into `m`, every refusal and warning into
// `findings`; paths are taken from `folder`.
void ReadPackageTable(const toml::table& root, const std::filesystem::path& folder, Manifest& m, Findings& findings);

}  // namespace setupkit::manifest_reading
