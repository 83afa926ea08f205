// Expanding globs and folders into their files.
#include "kit/manifest/file_sets.h"

#include <algorithm>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {

// `text` split at "/" and "\", empty parts dropped.
std::vector<std::string> Components(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// Whether the path parts from `name` on match the pattern parts from
// `pattern` on; `tried` remembers the pairs that did not, so that many "**"
// cost no more than pattern parts times path parts.
bool MatchesParts(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string>& name,
                  std::size_t n, std::vector<bool>& tried) {
  if (p == pattern.size()) return n == name.size();
  const std::size_t key = p * (name.size() + 1) + n;
  if (tried[key]) return false;
  bool matched = false;
  if (pattern[p] == "**") {
    for (std::size_t skip = n; skip <= name.size() && !matched; ++skip) matched = MatchesParts(pattern, p + 1, name, skip, tried);
  } else {
    matched = n < name.size() && MatchesComponent(pattern[p], name[n]) && MatchesParts(pattern, p + 1, name, n + 1, tried);
  }
  if (!matched) tried[key] = true;
  return matched;
}

// Entries (files and folders) a set may walk through: a set meant for a
// package of at most 100 files never needs more; a source naming a drive's
// root or a huge tree is refused instead of walked for minutes.
constexpr std::size_t kMaxEntriesWalked = 200000;

// Length of the UTF-8 character starting with `lead`.
std::size_t CharacterLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Whether the file `path` (a link) leads to a file below `realBase`, a
// canonical folder.
bool InsideFolder(const fs::path& path, const fs::path& realBase) {
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  if (ec) return false;
  const fs::path relative = target.lexically_relative(realBase);
  return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

}  // namespace

bool IsGlob(std::string_view source) { return source.find_first_of("*?") != std::string_view::npos; }

bool MatchesComponent(std::string_view pattern, std::string_view name) {
  // Greedy matching with one back-track point for the last "*".
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += std::min(CharacterLength(static_cast<unsigned char>(name[n])), name.size() - n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

ExpandedSet ExpandFileSet(const fs::path& folder, std::string_view source, std::size_t limit) {
  const std::vector<std::string> parts = Components(source);
  const bool absolute = !source.empty() && (source[0] == '/' || source[0] == '\\');
  std::size_t fixed = 0;
  if (IsGlob(source)) {
    while (fixed < parts.size() && !IsGlob(parts[fixed])) ++fixed;
  } else {
    fixed = parts.size();
  }
  ExpandedSet set;
  for (std::size_t i = 0; i < fixed; ++i) set.base += (i == 0 ? (absolute ? "/" : "") : "/") + parts[i];
  const std::vector<std::string> pattern(parts.begin() + static_cast<std::ptrdiff_t>(fixed), parts.end());
  const fs::path base = absolute ? PathFromUtf8(set.base) : folder / PathFromUtf8(set.base);

  std::error_code ec;
  if (!fs::is_directory(base, ec)) return set;
  std::vector<SetFile> files;
  std::size_t walked = 0;
  fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
  if (ec) throw KitError(codes::kManifestFileSet, "cannot read folder " + PathToUtf8(base) + ": " + ec.message());
  set.folders.push_back(base);
  const fs::path realBase = fs::canonical(base, ec);
  if (ec) throw KitError(codes::kManifestFileSet, "cannot read folder " + PathToUtf8(base) + ": " + ec.message());
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) throw KitError(codes::kManifestFileSet, "cannot read folder " + PathToUtf8(base) + ": " + ec.message());
    if (++walked > kMaxEntriesWalked) {
      throw KitError(codes::kManifestFileSet, "more than " + std::to_string(kMaxEntriesWalked) +
                                                  " files and folders below " + PathToUtf8(base) +
                                                  "; name the folder that holds the files");  // set-too-large-to-walk
    }
    std::error_code typeError;
    if (it->is_directory(typeError)) set.folders.push_back(it->path());
    if (!it->is_regular_file(typeError)) continue;
    if (it->is_symlink(typeError) && !InsideFolder(it->path(), realBase)) {
      std::error_code linkError;
      const fs::path target = fs::canonical(it->path(), linkError);
      // set-link-outside
      throw KitError(codes::kManifestFileSet,
                     "the link " + PathToUtf8(it->path()) + " points outside the file set's folder (to " +
                         PathToUtf8(target) +
                         "); a set packs only files below its folder: remove the link, or name "
                         "the file it points to as an item's own source");
    }
    const std::string relative = PathToUtf8(it->path().lexically_relative(base).generic_u8string());
    const std::vector<std::string> name = Components(relative);
    if (!pattern.empty()) {
      std::vector<bool> tried((pattern.size() + 1) * (name.size() + 1));
      if (!MatchesParts(pattern, 0, name, 0, tried)) continue;
    }
    ++set.count;
    if (files.size() >= limit) continue;
    SetFile file;
    file.path = it->path();
    file.relative = relative;
    for (const fs::path& part : it->path().lexically_relative(base).parent_path()) {
      file.folderParts.push_back(PathToUtf8(part));
    }
    for (std::size_t i = 0; i + 1 < name.size(); ++i) file.folder += (i == 0 ? "" : "\\") + name[i];
    files.push_back(std::move(file));
  }
  std::sort(set.folders.begin(), set.folders.end());
  if (set.count <= limit) {
    std::sort(files.begin(), files.end(), [](const SetFile& a, const SetFile& b) { return a.relative < b.relative; });
    set.files = std::move(files);
  }
  return set;
}

}  // namespace setupkit
