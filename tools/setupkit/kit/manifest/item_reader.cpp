// Reading one [[item]]: its keys, its sources and the checks of its files.
#include "kit/manifest/item_reader.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/paths.h"
#include "kit/manifest/copy_target.h"
#include "kit/manifest/file_sets.h"
#include "kit/manifest/item_checks.h"
#include "kit/manifest/nearest_name.h"
#include "package/file_names.h"
#include "package/folder_placeholders.h"
#include "package/item_kinds.h"

namespace setupkit::manifest_reading {
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMaxOrder = 2147483647;

// The files of a set that are read and checked (names, kinds, targets) even
// when the set makes more files than a package holds, so that a set too
// large is not the only error shown.
constexpr std::size_t kSetFilesChecked = 1000;

// The checks of a file's unpacked name (UTF-8), giving it in Windows-1252.
std::string CheckedName(const std::string& utf8Name, std::string_view where, const toml::node* at) {
  if (utf8Name.empty()) Refuse(codes::kManifestValue, where, "name is empty", at);
  if (utf8Name.find_first_of("\\/:") != std::string::npos) {
    Refuse(codes::kManifestValue, where,
           "name " + Quoted(utf8Name) + " has folder parts ('\\', '/' and ':' are not allowed)", at);
  }
  if (utf8Name == "." || utf8Name == "..")
    Refuse(codes::kManifestValue, where, "name " + Quoted(utf8Name) + " is not a file name", at);
  std::string name = Encode(utf8Name, "name", kItemTextCapacity, where, at);
  if (const char* fault = setup::package::FileNameFault(name)) {
    Refuse(HasControlCharacter(name) ? codes::kManifestText : codes::kManifestValue, where,
           "name " + Quoted(utf8Name) + " is not a plain file name: it " + fault, at);
  }
  return name;
}

// Refuses a set file's folder `part` (UTF-8) that a copy target's {dir}
// cannot hold: it must pass the checks of a file name, so that no folder
// ("..", "x\..\..", "C:") leads the target elsewhere.
void CheckDirPart(const std::string& part, const std::string& shown, std::string_view where, const toml::node* at) {
  try {
    CheckedName(part, where, at);
  } catch (const Refusal& refusal) {
    const std::string& message = refusal.entries.front().message;
    const std::string why = message.substr(std::min(message.size(), where.size() + 2));
    // dir-part
    Refuse(refusal.entries.front().code, where,
           "{dir} would hold the folder " + Quoted(part) + " of " + Quoted(shown) +
               ", which is no plain folder name (" + why + ")",
           at);
  }
}

// For a glob that matches nothing: a hint when the same glob in lower or
// upper case matches files (globs tell letter case apart), else nothing.
std::string CaseHint(const fs::path& folder, const std::string& source) {
  const auto changed = [&](bool upper) {
    std::string text = source;
    const std::size_t fixed = source.find_last_of("/\\", source.find_first_of("*?"));
    for (std::size_t i = fixed == std::string::npos ? 0 : fixed + 1; i < text.size(); ++i) {
      char& c = text[i];
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  };
  for (const bool upper : {false, true}) {
    const std::string other = changed(upper);
    if (other == source) continue;
    try {
      const ExpandedSet set = ExpandFileSet(folder, other, 1);
      if (set.count > 0) {
        return " (did you mean " + Quoted(other) + "? it matches " + std::to_string(set.count) +
               (set.count == 1 ? " file" : " files") + "; globs tell letter case apart)";
      }
    } catch (const KitError&) {
    }
  }
  return {};
}

// A copy target's "{dir}" replaced by a set file's folder (empty at the
// set's base, where a backslash right behind the token goes with it).
std::string ReplaceDirToken(std::string target, const std::string& folder) {
  constexpr std::string_view kToken = "{dir}";
  for (std::size_t at = target.find(kToken); at != std::string::npos; at = target.find(kToken, at + folder.size())) {
    std::size_t length = kToken.size();
    if (folder.empty() && at + length < target.size() && target[at + length] == '\\') ++length;
    target.replace(at, length, folder);
  }
  return target;
}

// The item's table and what every later step names it by.
struct ItemEntry {
  const toml::node& node;
  const toml::table& table;
  std::string number;  // "item 3"
  std::string label;   // `item 3 ("helper.exe")`: the entry in messages
  const toml::node* nameNode;
  const toml::node* sourceNode;
  const toml::node* kindNode;
  const toml::node* parametersNode;
};

// The keys every file of the item shares, and what is known of them.
struct SharedKeys {
  ManifestItem item;
  bool kindKnown = false;
  bool copyKind = false;
  std::string parameters;  // UTF-8, as written
  bool parametersRead = false;
};

// A file the item makes: one for a single source, every match for a set.
struct Candidate {
  fs::path path;
  std::string shown;                     // source as written, or base/relative
  std::string folder;                    // a set file's folder, "\" between parts
  std::vector<std::string> folderParts;  // its folders, as the file system names them
  std::string label;
  const toml::node* at;
};

// Whether `source` names a file set: a glob, a folder, or a path ending in
// a folder separator.
bool IsFileSet(const fs::path& folder, const std::string& source) {
  std::error_code ec;
  return IsGlob(source) || (!source.empty() && (source.back() == '/' || source.back() == '\\')) ||
         (!source.empty() && fs::is_directory(Resolve(folder, source), ec));
}

void ReadKind(const ItemEntry& e, SharedKeys& keys, Findings& findings) {
  findings.Check(e.kindNode ? e.kindNode : &e.node, [&] {
    const std::string* kind = String(e.table, "kind", e.label);
    const auto& kinds = setup::package::kItemKinds;
    std::string names;  // "run, msi, copy, copy-keep, none"
    for (const setup::package::ItemKindFacts& k : kinds) names += (names.empty() ? "" : ", ") + std::string(k.name);
    if (!kind) Refuse(codes::kManifestValue, e.label, "kind is missing (one of " + names + ")");
    const auto found = std::find_if(kinds.begin(), kinds.end(),
                                    [&](const setup::package::ItemKindFacts& k) { return k.name == *kind; });
    if (found == kinds.end()) {
      std::vector<std::string_view> known;
      for (const setup::package::ItemKindFacts& k : kinds) known.push_back(k.name);
      const std::optional<std::string> nearest = NearestName(*kind, known);
      // unknown-kind
      Refuse(codes::kManifestValue, e.label,
             "kind " + Quoted(*kind) + " is not one of " + names +
                 (nearest ? " (did you mean " + Quoted(*nearest) + "?)" : ""));
    }
    keys.item.kind = found->kind;
    keys.kindKnown = true;
  });
  keys.copyKind = setup::package::ItemKindOf(keys.item.kind).copies;
}

void ReadParameters(const ItemEntry& e, bool isSet, SharedKeys& keys, Findings& findings) {
  findings.Check(e.parametersNode ? e.parametersNode : &e.node, [&] {
    if (const std::string* text = String(e.table, "parameters", e.label)) keys.parameters = *text;
    keys.parametersRead = true;
    if (keys.parameters.find("{dir}") != std::string::npos && (!isSet || (keys.kindKnown && !keys.copyKind))) {
      Refuse(codes::kManifestFileSet, e.label,
             "parameters hold {dir}, which stands only in the target folder of a copy or copy-keep item "
             "whose source is a file set");  // dir-token-misplaced
    }
    if (keys.kindKnown) {
      if (const std::optional<std::string> warning = ParametersPlaceholderWarning(keys.item.kind, keys.parameters)) {
        findings.Warn(codes::kPlaceholderInParameters, e.label, *warning,
                      e.parametersNode);  // placeholder-in-parameters
      }
    }
  });
}

// The caption, the flags and the order, with the warnings about a caption.
void ReadChoiceKeys(const ItemEntry& e, std::size_t position, SharedKeys& keys, Findings& findings) {
  const toml::node& node = e.node;
  const std::string& where = e.label;
  ManifestItem& shared = keys.item;
  findings.Check(&node, [&] { shared.caption = Text(e.table, "caption", kItemTextCapacity, where); });
  findings.Check(&node, [&] { shared.optional = Flag(e.table, "optional", where); });
  findings.Check(&node, [&] { shared.defaultChecked = Flag(e.table, "default_checked", where); });
  findings.Check(&node, [&] { shared.abortOnFailure = Flag(e.table, "abort_on_failure", where); });
  shared.order = static_cast<std::uint32_t>(position);
  if (const toml::node* order = e.table.get("order")) {
    findings.Check(order, [&] {
      const auto* value = order->as_integer();
      if (!value || value->get() < 0 || value->get() > kMaxOrder) {
        Refuse(codes::kManifestValue, where, "order must be a whole number from 0 to " + std::to_string(kMaxOrder));
      }
      shared.order = static_cast<std::uint32_t>(value->get());
    });
  }
  const toml::node* captionNode = e.table.get("caption");
  if (captionNode && !shared.optional) {
    findings.Warn(codes::kCaptionUnused, where,
                  "has a caption but is not optional; the caption shows only beside an optional item's tick box",
                  captionNode);
  }
  if (shared.optional && !captionNode) {
    findings.Warn(codes::kCaptionMissing, where,
                  "is optional but has no caption; its tick box in the Install Options dialog has no text", &node);
  }
}

// The files of the file set `source`; refuses a set that makes none.
void ExpandSet(const ItemEntry& e, const std::string& source, const fs::path& folder, ReadResult& result,
               std::vector<Candidate>& candidates) {
  const std::string& where = e.label;
  if (e.nameNode) {
    Refuse(codes::kManifestFileSet, where,
           "name cannot be given for a file set (source " + Quoted(source) +
               "): each of its files is unpacked under its own name",
           e.nameNode);  // name-on-file-set
  }
  ExpandedSet set;
  try {
    set = ExpandFileSet(folder, source, kSetFilesChecked);
  } catch (const KitError& error) {
    Refuse(error.code(), where, "source " + Quoted(source) + ": " + error.what());
  }
  result.matched = set.count;
  result.folders = set.folders;
  if (set.count == 0) {
    std::error_code ec;
    const fs::path base = Resolve(folder, set.base);
    if (!fs::is_directory(base, ec)) {
      if (!IsGlob(source))
        Refuse(codes::kManifestMissingFile, where,
               "source " + Quoted(source) + " not found (" + PathToUtf8(base) + ")");
      Refuse(codes::kManifestFileSet, where,
             "source " + Quoted(source) + " matches no file: its folder " + PathToUtf8(base) +
                 " does not exist");  // set-matches-nothing
    }
    if (!IsGlob(source)) {
      Refuse(
          codes::kManifestFileSet, where,
          "source " + Quoted(source) + " is a folder with no files (" + PathToUtf8(base) + ")");  // set-matches-nothing
    }
    Refuse(codes::kManifestFileSet, where,
           "source " + Quoted(source) + " matches no file in " + PathToUtf8(base) +
               CaseHint(folder, source));  // set-matches-nothing
  }
  for (const SetFile& file : set.files) {
    const std::string shown = set.base.empty() ? file.relative : set.base + "/" + file.relative;
    candidates.push_back(
        {file.path, shown, file.folder, file.folderParts, e.number + " (" + Quoted(shown) + ")", e.sourceNode});
  }
}

// The item's files: one for a single source, every match for a set.
std::vector<Candidate> ReadSources(const ItemEntry& e, const fs::path& folder, ReadResult& result, Findings& findings) {
  std::vector<Candidate> candidates;
  findings.Check(e.sourceNode ? e.sourceNode : &e.node, [&] {
    const std::string* source = String(e.table, "source", e.label);
    if (!source || source->empty()) Refuse(codes::kManifestValue, e.label, "source is missing");
    if (result.isSet) {
      ExpandSet(e, *source, folder, result, candidates);
      return;
    }
    const fs::path path = Resolve(folder, *source);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      Refuse(codes::kManifestMissingFile, e.label,
             "source " + Quoted(*source) + " not found (" + PathToUtf8(path) + ")");
    }
    if (!fs::is_regular_file(path, ec)) {
      Refuse(codes::kManifestMissingFile, e.label,
             "source " + Quoted(*source) + " is not a file (" + PathToUtf8(path) + ")");
    }
    candidates.push_back({path, *source, {}, {}, e.label, e.sourceNode});
  });
  return candidates;
}

// What is refused of the item as a whole: optional on a set of several
// files and, when no file came of it, its name and copy target, so that
// every error of the item comes at once.
void CheckWholeItem(const ItemEntry& e, const ReadResult& result, const SharedKeys& keys, bool noFiles,
                    Findings& findings) {
  const std::string& where = e.label;
  // Each of a set's files would be an item of its own, with a tick box each.
  if (result.isSet && keys.item.optional && result.matched > 1) {
    findings.Check(e.table.get("optional"), [&] {
      // optional-file-set
      Refuse(codes::kManifestFileSet, where,
             "optional = true on a file set of " + std::to_string(result.matched) + " files would show " +
                 std::to_string(result.matched) +
                 " tick boxes in Install Options, one per file; an optional part of several files belongs "
                 "in one file: an MSI package (a feature of it) or one archive that a run item unpacks",
             e.table.get("optional"));
    });
  }
  // A single source that is missing still has its name checked.
  if (noFiles && !result.isSet && e.nameNode) {
    findings.Check(e.nameNode, [&] {
      const std::string* name = String(e.table, "name", where);
      if (name) CheckedName(*name, where, e.nameNode);
    });
  }
  // ... and so has its copy target.
  if (noFiles && keys.kindKnown && keys.copyKind && keys.parametersRead &&
      (result.isSet || keys.parameters.find("{dir}") == std::string::npos)) {
    findings.Check(e.parametersNode ? e.parametersNode : &e.node, [&] {
      const std::string target = result.isSet ? ReplaceDirToken(keys.parameters, "") : keys.parameters;
      Encode(target, "parameters", kItemTextCapacity, where, e.parametersNode);
      if (const std::optional<std::string> problem = CopyTargetProblem(target))
        Refuse(codes::kManifestValue, where, *problem);
    });
  }
}

// Each file's own checks (name, {dir} folders, target, kind); the files
// that pass them become the item's files.
void MakeFiles(const ItemEntry& e, const std::vector<Candidate>& candidates, const SharedKeys& keys, ReadResult& result,
               Findings& findings) {
  const toml::node* nameNode = e.nameNode;
  const toml::node* parametersNode = e.parametersNode;
  const bool copyKind = keys.copyKind;
  const std::string& parameters = keys.parameters;
  // A set's target that is refused for one file would be for the others:
  // said once.
  bool targetRefused = false;
  std::set<std::string> checkedFolders;
  for (const Candidate& candidate : candidates) {
    ManifestItem item = keys.item;
    item.label = candidate.label;
    item.source = candidate.path;
    item.sourceShown = candidate.shown;
    bool sound = true;
    const auto check = [&](const toml::node* at, auto&& step) {
      const std::size_t before = findings.errors.size();
      findings.Check(at, step);
      if (findings.errors.size() != before) sound = false;
    };
    check(nameNode ? nameNode : candidate.at, [&] {
      const std::string utf8Name = nameNode ? *String(e.table, "name", e.label) : PathToUtf8(candidate.path.filename());
      item.name = CheckedName(utf8Name, item.label, nameNode ? nameNode : candidate.at);
    });
    // Each folder {dir} would hold is checked once, for the first file in it.
    if (result.isSet && copyKind && keys.parametersRead && parameters.find("{dir}") != std::string::npos &&
        checkedFolders.insert(candidate.folder).second) {
      check(parametersNode ? parametersNode : &e.node, [&] {
        for (const std::string& part : candidate.folderParts)
          CheckDirPart(part, candidate.shown, item.label, parametersNode);
      });
    }
    const std::size_t errorsBefore = findings.errors.size();
    if (targetRefused)
      sound = false;
    else
      check(parametersNode ? parametersNode : &e.node, [&] {
        if (!keys.parametersRead) return;
        std::string target = result.isSet && copyKind ? ReplaceDirToken(parameters, candidate.folder) : parameters;
        if (copyKind) target = setup::package::WithBackslashes(target);
        item.parameters = Encode(target, "parameters", kItemTextCapacity, item.label, parametersNode);
        if (!copyKind) return;
        if (const std::optional<std::string> problem = CopyTargetProblem(target))
          Refuse(codes::kManifestValue, item.label, *problem);
      });
    if (result.isSet && findings.errors.size() != errorsBefore) targetRefused = true;
    if (keys.kindKnown) {
      check(candidate.at, [&] {
        if (const std::optional<std::string> problem = ItemFileProblem(item.kind, item.source, item.sourceShown)) {
          Refuse(codes::kManifestWrongKind, item.label, *problem);  // msi-not-an-installer-package, run-not-a-program
        }
      });
    }
    if (sound) result.items.push_back(std::move(item));
  }
}

}  // namespace

ReadResult ReadItem(const toml::node& node, std::size_t position, const fs::path& folder, Findings& findings) {
  ReadResult result;
  const std::string number = "item " + std::to_string(position + 1);
  const auto* table = node.as_table();
  if (!table) Refuse(codes::kManifestValue, number, "must be a table ([[item]])", &node);
  const toml::node* nameNode = table->get("name");
  const toml::node* sourceNode = table->get("source");
  const std::string* source = sourceNode && sourceNode->is_string() ? &sourceNode->as_string()->get() : nullptr;
  result.at = sourceNode ? sourceNode : &node;
  if (source) {
    result.source = *source;
    result.isSet = IsFileSet(folder, *source);
  }
  // The label names the item by its name as unpacked, or by its set, for every later message.
  std::string shownName;
  if (result.isSet)
    shownName = *source;
  else if (nameNode && nameNode->is_string())
    shownName = nameNode->as_string()->get();
  else if (source)
    shownName = PathToUtf8(PathFromUtf8(*source).filename());
  const ItemEntry e{node,
                    *table,
                    number,
                    shownName.empty() ? number : number + " (" + Quoted(shownName) + ")",
                    nameNode,
                    sourceNode,
                    table->get("kind"),
                    table->get("parameters")};

  findings.Check(&node, [&] {
    RefuseUnknownKeys(
        *table,
        {"source", "name", "kind", "parameters", "optional", "default_checked", "abort_on_failure", "caption", "order"},
        e.label);
  });
  SharedKeys keys;
  keys.item.where = findings.PlaceAt(PlaceOf(&node));
  keys.item.manifestItem = position + 1;
  ReadKind(e, keys, findings);
  ReadParameters(e, result.isSet, keys, findings);
  ReadChoiceKeys(e, position, keys, findings);
  const std::vector<Candidate> candidates = ReadSources(e, folder, result, findings);
  CheckWholeItem(e, result, keys, candidates.empty(), findings);
  MakeFiles(e, candidates, keys, result, findings);
  return result;
}

}  // namespace setupkit::manifest_reading
