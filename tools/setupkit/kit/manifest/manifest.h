// The builder's manifest: a TOML file describing one package, read and fully
// checked into a Manifest whose texts are already in Windows-1252.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/kit_error.h"
#include "kit/manifest/manifest_defines.h"

namespace setupkit {

// One [[item]]: one packed file and the setup record that uses it.
struct ManifestItem {
  std::string label;                    // `item 3 ("helper.exe")`, for messages
  std::filesystem::path source;         // resolved against the manifest's folder
  std::string name;                     // Windows-1252; file-table Name and record FileName
  std::uint32_t kind = 0;               // a SetupItemKind (package/item_kinds.h)
  std::string parameters;               // Windows-1252
  bool optional = false;
  bool defaultChecked = false;
  bool abortOnFailure = false;
  std::string caption;                  // Windows-1252
  std::uint32_t order = 0;              // 0..2147483647
  Place where;                          // the manifest, at its [[item]] where the place is known
  std::size_t manifestItem = 0;         // which [[item]] it comes from, 1-based
  std::string sourceShown;              // its source as the manifest names it (a set's: base/relative), UTF-8
};

// The [package] table and the items, ready to be written.
struct Manifest {
  std::int32_t packMode = 1;            // 1 bzip2, 0 stored
  bool packModeAuto = false;            // "auto": the builder picks bzip2 or stored
  int blockSize = 0;                    // bzip2 block size 1..9 for every file; 0: chosen per file
  bool adminCheck = false;
  std::uint16_t versionMajor = 0;
  std::uint16_t versionMinor = 0;
  std::uint16_t versionBuild = 0;
  std::string title;                    // all texts in Windows-1252
  std::string optionsCaption;
  std::string optionsHeading;
  std::string doneText;
  std::string failText;
  std::string updateDoneText;
  std::string updateFailText;
  std::optional<std::filesystem::path> picture;  // resolved; absent: no picture
  std::optional<std::filesystem::path> icon;     // resolved .ico; absent: the stub's own icon
  // [package.version_info], by version string name (CompanyName, ProductName,
  // FileDescription, LegalCopyright), UTF-8; absent: the stub's own version information.
  std::optional<std::map<std::string, std::string>> versionInfo;
  std::vector<ManifestItem> items;      // 1..100, file sets expanded
  // Every ${NAME} and ${env:NAME} value the manifest used, by name ("VERSION", "env:BUILD").
  std::map<std::string, std::string> defines;
  // The folders file sets were expanded from, each set's base and every
  // folder below it (for a dependency file: a file added there can change
  // the package).
  std::vector<std::filesystem::path> setFolders;
  // [build] sign: the signing command run on the finished setup file
  // (kit/pack/signing.h), UTF-8; empty: none.
  std::string sign;
  // What the builder accepts but the user should look at, each coded and
  // placed in the manifest (the entry and the warning in its message).
  std::vector<Diagnostic> warnings;
  // The manifest as messages name it.
  std::string file;
};

// What the build gives the manifest from outside.
struct ManifestInputs {
  std::map<std::string, std::string> defines;  // --define NAME=VALUE, over the manifest's [defines]
  EnvironmentLookup environment;               // for ${env:NAME}; empty: the process's environment
};

// Parses manifest text (a UTF-8 byte order mark is skipped); relative paths are taken from `folder`, `shownAs`
// names the manifest in messages. Every refusal (unknown key, wrong type,
// text the code page or the field cannot hold, bad name, kind, pack mode,
// version or order, copy target, item count, missing source or picture file,
// undefined ${NAME}, file set matching nothing or too much, names that clash,
// a file of the wrong kind for its item) is collected; when there is any, raises KitError holding all of them, each
// coded and placed at `shownAs` (with its line and column where the TOML
// reader knows them), its message naming the entry ("package",
// `item 3 ("helper.exe")`) and what is wrong, in the order of their lines.
// Fills `warnings` otherwise.
Manifest ParseManifest(std::string_view text, const std::filesystem::path& folder, std::string_view shownAs,
                       const ManifestInputs& inputs = {});

// Reads and parses a manifest file; paths are relative to its folder.
Manifest LoadManifest(const std::filesystem::path& path, const ManifestInputs& inputs = {});

}  // namespace setupkit
