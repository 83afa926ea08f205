// File sets: an item's source that names many files, a glob ("*" and "?"
// within one folder level, "**" for any depth) or a folder (every file
// below it). A set expands into its files in a fixed order, by path
// relative to the set's base compared byte by byte.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace setupkit {

// One file of a set.
struct SetFile {
  std::filesystem::path path;  // the file itself
  std::string relative;        // UTF-8, relative to the set's base, "/" between folders
  std::string folder;          // its folder relative to the base, "\" between folders; empty at the base
  std::vector<std::string> folderParts;  // the folders of `folder`, UTF-8, as the file system names them
};

// What a set's source matched.
struct ExpandedSet {
  std::vector<SetFile> files;  // sorted; empty when `count` is above the limit given
  std::size_t count = 0;       // every file matched
  std::string base;            // the source's fixed leading folder, as written ("" for the manifest's folder)
  // The base and every folder below it that was looked through: a file
  // added to one of them can change what the set matches.
  std::vector<std::filesystem::path> folders;
};

// Whether `source` (as written in the manifest, UTF-8) holds a glob character.
bool IsGlob(std::string_view source);

// Whether `name` (one path component) matches `pattern` ("*" any run of
// characters, "?" one character, everything else itself).
bool MatchesComponent(std::string_view pattern, std::string_view name);

// The files of a glob `source` relative to `folder`, or of the folder
// `source` names. Collects at most `limit` files (counting the rest).
// A link to a file is followed when the file lies below the set's base (it is
// packed under the link's name); a link leading outside it is refused, and a
// link to a folder is not entered. Raises KitError when a folder cannot be
// read or a link leads outside the base.
ExpandedSet ExpandFileSet(const std::filesystem::path& folder, std::string_view source, std::size_t limit);

}  // namespace setupkit
