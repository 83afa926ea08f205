// Reading the TOML manifest and refusing everything the package cannot hold:
// the [defines] and their ${...}, [build], the items together (their count,
// clashing names); [package] and each [[item]] have readers of their own.
#include "kit/manifest/manifest.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/manifest/item_reader.h"
#include "kit/manifest/manifest_characters.h"
#include "kit/manifest/manifest_defines.h"
#include "kit/manifest/manifest_reading.h"
#include "kit/manifest/package_table.h"
#include "kit/manifest/toml_syntax_message.h"
#include "package/records.h"

namespace setupkit {
namespace fs = std::filesystem;
using namespace manifest_reading;

namespace {

// Where a file set's refusals point people who need a folder tree.
constexpr std::string_view kTreeAdvice = "see \"Installing a folder tree\" in docs/manifest.md";

// Folds Windows-1252 letters to lower case, as Windows compares file names.
std::string FoldCase(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) b += 0x20;
    else if (b == 0x8A || b == 0x8C || b == 0x8E) b += 0x10;
    else if (b == 0x9F) b = 0xFF;
    ch = static_cast<char>(b);
  }
  return out;
}

// Two files whose names differ only in letter case would overwrite each
// other in the one folder they are unpacked into; the same data packed twice
// is worth a word.
// `nodes` holds each item's source node, for the places.
void CheckNamesAndSources(const Manifest& m, const std::vector<const toml::node*>& nodes, Findings& findings) {
  std::vector<fs::path> identities;
  for (const ManifestItem& item : m.items) {
    std::error_code ec;
    fs::path canonical = fs::canonical(item.source, ec);
    identities.push_back(ec ? item.source : canonical);
  }
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    const ManifestItem& item = m.items[i];
    for (std::size_t j = 0; j < i; ++j) {
      const ManifestItem& earlier = m.items[j];
      const bool sameSource = identities[i] == identities[j];
      if (sameSource) {
        // source-packed-twice
        findings.Warn(codes::kSourcePackedTwice, item.label,
                      "source " + Quoted(item.sourceShown) + " is packed again (also " + earlier.label +
                          "); the setup file holds its data twice",
                      nodes[i]);
        break;
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      const ManifestItem& earlier = m.items[j];
      if (item.name.empty() || FoldCase(item.name) != FoldCase(earlier.name) || identities[i] == identities[j]) {
        continue;
      }
      // name-clash
      findings.Error(
          PlaceOf(nodes[i]), codes::kManifestDuplicateName,
          item.label + ": name is already used by " + earlier.label + " for another source (" +
              Quoted(item.sourceShown) + " and " + Quoted(earlier.sourceShown) +
              "); both would unpack to the same file: the package's files are unpacked side by side into one "
              "folder, so their names must differ, ignoring letter case; a tree with repeated names belongs in "
              "an MSI (" +
              std::string(kTreeAdvice) + ")");
      break;
    }
  }
}

// [build]: how the setup file is made, beyond the package's content.
void ReadBuildTable(const toml::table& root, Manifest& m) {
  const toml::node* node = root.get("build");
  if (!node) return;
  const auto* table = node->as_table();
  if (!table) Refuse(codes::kManifestValue, "manifest", "build must be a table ([build])", node);
  RefuseUnknownKeys(*table, {"sign"}, "build");
  if (const std::string* sign = String(*table, "sign", "build")) {
    if (sign->find_first_not_of(" \t\r\n") == std::string::npos)
      Refuse(codes::kManifestValue, "build", "sign is empty", table->get("sign"));
    m.sign = *sign;
  }
}

void ReadItems(const toml::table& root, const fs::path& folder, Manifest& m, Findings& findings) {
  const toml::node* node = root.get("item");
  const auto* array = node ? node->as_array() : nullptr;
  if (node && !array) Refuse(codes::kManifestValue, "manifest", "item must be an array of tables ([[item]])", node);
  const std::size_t count = array ? array->size() : 0;
  const auto limit = static_cast<std::size_t>(setup::package::kMaxEntries);
  if (count == 0) Refuse(codes::kManifestValue, "manifest", "no [[item]] entries; a package needs at least one");
  if (count > limit) {
    findings.Error({}, codes::kManifestValue,
                   "manifest: " + std::to_string(count) + " items; a package holds at most " + std::to_string(limit));
  }
  std::vector<ReadResult> results;
  std::size_t files = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const toml::node& entry = *array->get(i);
    findings.Check(&entry, [&] {
      results.push_back(ReadItem(entry, i, folder, findings));
      files += std::max(results.back().matched, results.back().items.size());
    });
  }
  if (files > limit) {
    // set-overflow: named at the largest set.
    const ReadResult* largest = nullptr;
    for (const ReadResult& r : results) {
      if (r.isSet && (!largest || r.matched > largest->matched)) largest = &r;
    }
    if (largest) {
      findings.Error(PlaceOf(largest->at), codes::kManifestFileSet,
                     "manifest: the items make " + std::to_string(files) + " files; a package holds at most " +
                         std::to_string(limit) + " (the file set " + Quoted(largest->source) + " matches " +
                         std::to_string(largest->matched) +
                         "): install a larger tree from an MSI package (kind = \"msi\"; " + std::string(kTreeAdvice) +
                         ")");
    } else if (count <= limit) {
      findings.Error({}, codes::kManifestValue,
                     "manifest: " + std::to_string(files) + " items; a package holds at most " + std::to_string(limit));
    }
    // The names are still checked: the error above is not the only one.
  }
  std::vector<const toml::node*> nodes;
  for (ReadResult& r : results) {
    m.setFolders.insert(m.setFolders.end(), r.folders.begin(), r.folders.end());
    for (ManifestItem& item : r.items) {
      m.items.push_back(std::move(item));
      nodes.push_back(r.at);
    }
  }
  CheckNamesAndSources(m, nodes, findings);
}

// Every text of the tree below `node` with its ${...} replaced; `where`
// names the entry in messages, `key` the key holding the text.
void ExpandTexts(toml::node& node, const std::string& where, const std::string& key, DefineExpander& expander,
                 Findings& findings) {
  if (auto* text = node.as_string()) {
    if (text->get().find('$') == std::string::npos) return;
    findings.Check(&node, [&] {
      try {
        text->get() = expander.Expand(text->get());
      } catch (const KitError& e) {
        findings.Error(PlaceOf(&node), e.code(),
                       where + ": " + key + " " + e.what());  // define-undefined, environment-unset, define-syntax
        findings.Unexpanded(PlaceOf(&node));
      }
    });
  } else if (auto* table = node.as_table()) {
    for (auto&& [name, value] : *table) {
      const std::string child = value.is_table() ? where + "." + std::string(name.str()) : where;
      ExpandTexts(value, child, std::string(name.str()), expander, findings);
    }
  } else if (auto* array = node.as_array()) {
    for (std::size_t i = 0; i < array->size(); ++i) {
      const std::string entry = key == "item" && where == "item" ? "item " + std::to_string(i + 1) : where;
      ExpandTexts(*array->get(i), entry, key, expander, findings);
    }
  }
}

// The [defines] table: names and their default texts.
std::map<std::string, std::string> ReadDefaults(const toml::table& root, DefineExpander& environmentOnly,
                                                Findings& findings) {
  std::map<std::string, std::string> defaults;
  const toml::node* node = root.get("defines");
  if (!node) return defaults;
  const auto* table = node->as_table();
  if (!table) {
    findings.Check(node,
                   [&] { Refuse(codes::kManifestValue, "manifest", "defines must be a table ([defines])", node); });
    return defaults;
  }
  for (const auto& entry : *table) {
    // Named, not bound: a lambda may not capture a structured binding
    // under every compiler the builder is built with.
    const auto& key = entry.first;
    const toml::node& value = entry.second;
    findings.Check(&value, [&] {
      const std::string name(key.str());
      if (!IsDefineName(name)) {
        // define-name
        Refuse(codes::kManifestValue, "defines",
               Quoted(name) + " is no define name (a letter or _, then letters, digits and _)", &value);
      }
      const auto* text = value.as_string();
      if (!text) Refuse(codes::kManifestValue, "defines", name + " must be a text", &value);
      try {
        defaults[name] = environmentOnly.ExpandEnvironmentOnly(text->get());
      } catch (const KitError& e) {
        Refuse(e.code(), "defines", name + " " + e.what(),
               &value);  // define-undefined, environment-unset, define-syntax
      }
    });
  }
  return defaults;
}

}  // namespace

Manifest ParseManifest(std::string_view text, const fs::path& folder, std::string_view shownAs,
                       const ManifestInputs& inputs) {
  // Windows editors begin UTF-8 files with a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  RefuseMisplacedNonAscii(text, shownAs);
  toml::table root;
  try {
    root = toml::parse(text, shownAs);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    const SyntaxMessage plain = PlainSyntaxMessage(e.description(), text, where.line, where.column);  // toml-syntax
    throw KitError(
        codes::kManifestSyntax, plain.text,
        Place{std::string(shownAs), static_cast<std::uint32_t>(plain.line), static_cast<std::uint32_t>(plain.column)});
  }
  Findings findings(shownAs);
  Manifest m;
  m.file = std::string(shownAs);
  findings.Check(nullptr, [&] { RefuseUnknownKeys(root, {"package", "item", "build", "defines"}, "manifest"); });
  DefineExpander environmentOnly({}, {}, inputs.environment);
  std::map<std::string, std::string> defaults = ReadDefaults(root, environmentOnly, findings);
  DefineExpander expander(std::move(defaults), inputs.defines, inputs.environment);
  for (auto&& [name, value] : root) {
    if (name.str() == "defines") continue;
    ExpandTexts(value, std::string(name.str()), std::string(name.str()), expander, findings);
  }
  m.defines = environmentOnly.used();
  for (const auto& [name, value] : expander.used()) m.defines[name] = value;
  findings.Check(nullptr, [&] { ReadBuildTable(root, m); });
  findings.Check(nullptr, [&] { ReadPackageTable(root, folder, m, findings); });
  findings.Check(nullptr, [&] { ReadItems(root, folder, m, findings); });
  if (!findings.errors.empty()) throw KitError(findings.SortedErrors());
  m.warnings = std::move(findings.warnings);
  return m;
}

Manifest LoadManifest(const fs::path& path, const ManifestInputs& inputs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KitError(codes::kManifestUnreadable, "cannot read manifest " + PathToUtf8(path));
  std::ostringstream text;
  text << in.rdbuf();
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return ParseManifest(text.str(), folder, PathToUtf8(path), inputs);
}

}  // namespace setupkit
