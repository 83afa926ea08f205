// Reading one [[item]] of the manifest: its keys, its source (a file or a
// file set) and the checks of each file it makes.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/manifest/manifest.h"
#include "kit/manifest/manifest_reading.h"

namespace setupkit::manifest_reading {

// What one [[item]] became: its files (one for a single source) and, for a
// file set, how many files it matched.
struct ReadResult {
  std::vector<ManifestItem> items;
  bool isSet = false;
  std::size_t matched = 0;
  std::string source;                          // as written
  const toml::node* at = nullptr;              // the source's node
  std::vector<std::filesystem::path> folders;  // a set's folders looked through
};

// Reads the [[item]] `node`, the `position`th (0-based); its sources are
// taken from `folder`. Every refusal and warning goes to `findings`; a file
// with a refusal of its own is left out of the result.
ReadResult ReadItem(const toml::node& node, std::size_t position, const std::filesystem::path& folder,
                    Findings& findings);

}  // namespace setupkit::manifest_reading
