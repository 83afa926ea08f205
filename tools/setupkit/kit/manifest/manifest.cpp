// Reading the TOML manifest and refusing everything the package cannot hold.
#include "kit/manifest/manifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/core/windows1252.h"
#include "kit/identity/welcome_picture.h"
#include "kit/io/file_io.h"
#include "kit/manifest/copy_target.h"
#include "kit/manifest/file_sets.h"
#include "kit/manifest/item_checks.h"
#include "kit/manifest/manifest_characters.h"
#include "kit/manifest/manifest_defines.h"
#include "kit/manifest/nearest_name.h"
#include "kit/manifest/toml_syntax_message.h"
#include "package/file_names.h"
#include "package/folder_placeholders.h"
#include "package/item_kinds.h"
#include "package/records.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMaxOrder = 2147483647;

// Capacities of the short text fields.
constexpr std::size_t kTitleCapacity = decltype(setup::package::PackageHeader::Title)::kCapacity;
constexpr std::size_t kOptionsCapacity = decltype(setup::package::PackageHeader::OptionsCaption)::kCapacity;
constexpr std::size_t kMessageCapacity = decltype(setup::package::PackageHeader::DoneText)::kCapacity;
constexpr std::size_t kItemTextCapacity = decltype(setup::package::SetupRecord::Caption)::kCapacity;


// What the readers below raise for an entry they refuse: one message or
// several, each with the place of the node it is about, taken when it is
// raised: the node may be a stand-in that is gone by the time the refusal is
// recorded.
struct Refusal {
  struct Entry {
    std::string code;               // from kit/core/diagnostic_codes.h
    std::string message;            // "where: what"
    toml::source_position at = {};  // line 0: the place is not known
    bool aboutKey = false;          // about the key at `at`, not its value (an unknown key)
  };
  std::vector<Entry> entries;
};

// Where the reader found `node` (line 0 for none or a node made in memory).
toml::source_position PlaceOf(const toml::node* node) { return node ? node->source().begin : toml::source_position{}; }

[[noreturn]] void Refuse(std::string_view code, std::string_view where, std::string_view what,
                         const toml::node* at = nullptr) {
  throw Refusal{{{std::string(code), std::string(where) + ": " + std::string(what), PlaceOf(at)}}};
}

// Everything a manifest's reading found: refusals and warnings, each coded
// and placed in the manifest (its line and column where the reader knows them).
class Findings {
 public:
  explicit Findings(std::string_view shownAs) : shownAs_(shownAs) {}

  // Runs one step of the reading; a refusal it raises is recorded, placed at
  // its own node or else at `fallback`, and the reading goes on.
  template <typename Step>
  void Check(const toml::node* fallback, Step&& step) {
    try {
      step();
    } catch (const Refusal& refusal) {
      for (const Refusal::Entry& entry : refusal.entries) {
        Error(entry.at.line != 0 ? entry.at : PlaceOf(fallback), entry.code, entry.message, entry.aboutKey);
      }
    }
  }
  // Records an error about the place `at` (line 0: no place), unless the
  // value there is already refused as one whose ${...} could not be replaced
  // (an error about the key itself, `aboutKey`, is recorded all the same).
  void Error(const toml::source_position& at, std::string_view code, const std::string& message,
             bool aboutKey = false) {
    if (!aboutKey && at.line != 0 && std::find(unexpanded_.begin(), unexpanded_.end(), std::pair{at.line, at.column}) != unexpanded_.end()) {
      return;
    }
    errors.push_back({at, MakeDiagnostic(code, message, PlaceAt(at))});
  }
  // Keeps further errors about the value at `at` quiet: its ${...} could not
  // be replaced, so what it would hold is not known.
  void Unexpanded(const toml::source_position& at) { unexpanded_.emplace_back(at.line, at.column); }
  // The errors in the order of their places; those without a place last.
  std::vector<Diagnostic> SortedErrors() const {
    std::vector<Placed> sorted = errors;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Placed& a, const Placed& b) {
      const auto key = [](const Placed& p) {
        return std::pair{p.at.line == 0 ? ~std::uint64_t{0} : std::uint64_t{p.at.line}, std::uint64_t{p.at.column}};
      };
      return key(a) < key(b);
    });
    std::vector<Diagnostic> out;
    for (const Placed& p : sorted) out.push_back(p.diagnostic);
    return out;
  }
  // Records a warning with `code` about `at`.
  void Warn(std::string_view code, std::string_view where, std::string_view what, const toml::node* at) {
    warnings.push_back(MakeDiagnostic(code, std::string(where) + ": " + std::string(what), PlaceAt(PlaceOf(at))));
  }
  // The manifest, at the place the reader found (none for line 0).
  Place PlaceAt(const toml::source_position& at) const {
    return {shownAs_, static_cast<std::uint32_t>(at.line), static_cast<std::uint32_t>(at.column)};
  }

  // One error and where it lies.
  struct Placed {
    toml::source_position at;
    Diagnostic diagnostic;
  };
  std::vector<Placed> errors;
  std::vector<Diagnostic> warnings;

 private:
  std::string shownAs_;
  std::vector<std::pair<toml::source_index, toml::source_index>> unexpanded_;
};

// Whether `text` holds a byte below 32.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Refuses every key of `table` that is not in `known`, all of them at once,
// each with the known key it is nearest to.
void RefuseUnknownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                       std::string_view where) {
  Refusal refusal;
  for (const auto& [key, value] : table) {
    if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
      const std::optional<std::string> nearest = NearestName(key.str(), std::vector<std::string_view>(known));
      // unknown-key
      refusal.entries.push_back({std::string(codes::kManifestUnknownKey), std::string(where) + ": unknown key " + Quoted(key.str()) +
                                     (nearest ? " (did you mean " + Quoted(*nearest) + "?)" : ""),
                                 PlaceOf(&value), true});
    }
  }
  if (!refusal.entries.empty()) throw refusal;
}

// `utf8`, the value of `key`, encoded to Windows-1252 and checked against its field.
std::string Encode(const std::string& utf8, std::string_view key, std::size_t capacity, std::string_view where,
                   const toml::node* node) {
  Encoded1252 encoded = EncodeWindows1252(utf8);
  if (encoded.unmappable) {
    Refuse(codes::kManifestText, where, std::string(key) + " holds " + CodePointName(*encoded.unmappable) +
                      ", which Windows-1252 cannot hold", node);
  }
  if (encoded.bytes.size() > capacity) {
    Refuse(codes::kManifestText, where, std::string(key) + " is " + std::to_string(encoded.bytes.size()) + " bytes, the field holds " +
                      std::to_string(capacity), node);
  }
  return std::move(encoded.bytes);
}

// A text value encoded to Windows-1252 and checked against its field.
std::string Text(const toml::table& table, std::string_view key, std::size_t capacity, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return {};
  const auto* value = node->as_string();
  if (!value) Refuse(codes::kManifestValue, where, std::string(key) + " must be a text", node);
  return Encode(value->get(), key, capacity, where, node);
}

bool Flag(const toml::table& table, std::string_view key, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return false;
  const auto* value = node->as_boolean();
  if (!value) Refuse(codes::kManifestValue, where, std::string(key) + " must be true or false", node);
  return value->get();
}

const std::string* String(const toml::table& table, std::string_view key, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return nullptr;
  const auto* value = node->as_string();
  if (!value) Refuse(codes::kManifestValue, where, std::string(key) + " must be a text", node);
  return &value->get();
}

// "major.minor.build", each 0..65535.
void ParseVersion(const std::string& text, Manifest& m) {
  // Numbers and dots only, but not three of them: say what the format holds.
  if (!text.empty() && text.find_first_not_of("0123456789.") == std::string::npos) {
    const auto parts = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.')) + 1;
    if (parts > 3) {
      const std::size_t third = text.find('.', text.find('.', text.find('.') + 1) + 1);
      // version-parts
      Refuse(codes::kManifestValue, "package", "version " + Quoted(text) + " has " + std::to_string(parts) +
                            " parts; the setup file stores three, major.minor.build (0 to 65535 each; the version "
                            "information shows them with 0 as its fourth part): write " + Quoted(text.substr(0, third)));
    }
    if (parts < 3) {
      Refuse(codes::kManifestValue, "package", "version " + Quoted(text) + " has " + std::to_string(parts) + (parts == 1 ? " part" : " parts") +
                            "; the setup file stores three, major.minor.build: write " +
                            Quoted(text + (parts == 1 ? ".0.0" : ".0")));
    }
  }
  std::array<std::uint16_t, 3> parts{};
  std::size_t pos = 0;
  bool ok = true;
  for (std::size_t i = 0; i < parts.size() && ok; ++i) {
    const std::size_t end = i + 1 < parts.size() ? text.find('.', pos) : text.size();
    if (end == std::string::npos || end == pos) {
      ok = false;
      break;
    }
    const char* first = text.data() + pos;
    const char* last = text.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, parts[i]);
    ok = ec == std::errc{} && ptr == last && std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; });
    pos = end + 1;
  }
  if (!ok) Refuse(codes::kManifestValue, "package", "version " + Quoted(text) + " is not \"major.minor.build\" with numbers 0 to 65535");
  m.versionMajor = parts[0];
  m.versionMinor = parts[1];
  m.versionBuild = parts[2];
}

fs::path Resolve(const fs::path& folder, const std::string& utf8) { return folder / PathFromUtf8(utf8); }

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

// The setup file's icon and [package.version_info]: texts of any script,
// kept in UTF-8 (the version information is Unicode).
void ReadIdentityKeys(const toml::table& table, const fs::path& folder, Manifest& m) {
  if (const std::string* icon = String(table, "icon", "package")) {
    const fs::path path = Resolve(folder, *icon);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) Refuse(codes::kManifestMissingFile, "package", "icon " + Quoted(*icon) + " not found (" + PathToUtf8(path) + ")");
    m.icon = path;
  }
  const toml::node* node = table.get("version_info");
  if (!node) return;
  const auto* info = node->as_table();
  constexpr std::string_view where = "package.version_info";
  if (!info) Refuse(codes::kManifestValue, "package", "version_info must be a table ([package.version_info])");
  RefuseUnknownKeys(*info, {"company", "product", "description", "copyright"}, where);
  constexpr std::size_t kVersionTextLimit = 256;  // characters shown in a file's properties
  m.versionInfo.emplace();
  for (const auto& [key, name] : {std::pair{"company", "CompanyName"}, std::pair{"product", "ProductName"},
                                  std::pair{"description", "FileDescription"}, std::pair{"copyright", "LegalCopyright"}}) {
    const std::string* text = String(*info, key, where);
    if (!text) continue;
    if (text->size() > kVersionTextLimit) Refuse(codes::kManifestText, where, std::string(key) + " is longer than 256 bytes");
    if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 32; })) {
      Refuse(codes::kManifestText, where, std::string(key) + " holds a control character");
    }
    (*m.versionInfo)[name] = *text;
  }
}

// The picture's size against the welcome screen; a picture whose size
// cannot be read is left to the checks of the picture itself.
void CheckPictureSize(const fs::path& path, const std::string& shownAs, const toml::node* at, Findings& findings) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const KitError&) {
    return;
  }
  const std::optional<PictureSize> size = ReadJpegSize(bytes);
  if (!size) return;
  if (const std::optional<std::string> problem = WelcomePictureProblem(*size)) {
    findings.Warn(codes::kPictureSize, "package", "picture " + Quoted(shownAs) + " " + *problem, at);
  }
}

void ReadPackageTable(const toml::table& root, const fs::path& folder, Manifest& m, Findings& findings) {
  const toml::node* node = root.get("package");
  if (!node) {
    findings.Warn(codes::kNoTitle, "package", "no title; the welcome screen shows no product title", nullptr);
    return;
  }
  const auto* table = node->as_table();
  if (!table) Refuse(codes::kManifestValue, "manifest", "package must be a table ([package])", node);
  constexpr std::string_view where = "package";
  findings.Check(node, [&] {
    RefuseUnknownKeys(*table,
                      {"pack_mode", "admin_check", "version", "title", "options_caption", "options_heading", "done_text",
                       "fail_text", "update_done_text", "update_fail_text", "picture", "icon", "version_info", "block_size"},
                      where);
  });
  findings.Check(node, [&] {
    if (const std::string* mode = String(*table, "pack_mode", where)) {
      if (*mode == "bzip2") m.packMode = setup::package::kPackModeBzip2;
      else if (*mode == "stored") m.packMode = 0;
      else if (*mode == "auto") m.packModeAuto = true;
      else Refuse(codes::kManifestValue, where, "pack_mode " + Quoted(*mode) + " is not one of bzip2, stored, auto", table->get("pack_mode"));
    }
  });
  findings.Check(table->get("block_size"), [&] {
    if (const toml::node* size = table->get("block_size")) {
      const auto* value = size->as_integer();
      if (!value || value->get() < 1 || value->get() > 9) {
        Refuse(codes::kManifestValue, where, "block_size must be a whole number from 1 to 9", size);
      }
      m.blockSize = static_cast<int>(value->get());
    }
  });
  findings.Check(node, [&] { m.adminCheck = Flag(*table, "admin_check", where); });
  findings.Check(table->get("version"), [&] {
    if (const std::string* version = String(*table, "version", where)) ParseVersion(*version, m);
  });
  findings.Check(node, [&] { m.title = Text(*table, "title", kTitleCapacity, where); });
  findings.Check(node, [&] { m.optionsCaption = Text(*table, "options_caption", kOptionsCapacity, where); });
  findings.Check(node, [&] { m.optionsHeading = Text(*table, "options_heading", kOptionsCapacity, where); });
  findings.Check(node, [&] { m.doneText = Text(*table, "done_text", kMessageCapacity, where); });
  findings.Check(node, [&] { m.failText = Text(*table, "fail_text", kMessageCapacity, where); });
  findings.Check(node, [&] { m.updateDoneText = Text(*table, "update_done_text", kMessageCapacity, where); });
  findings.Check(node, [&] { m.updateFailText = Text(*table, "update_fail_text", kMessageCapacity, where); });
  if (!table->get("title")) findings.Warn(codes::kNoTitle, where, "no title; the welcome screen shows no product title", node);
  findings.Check(table->get("picture"), [&] {
    const std::string* picture = String(*table, "picture", where);
    if (!picture) return;
    const toml::node* at = table->get("picture");
    const fs::path path = Resolve(folder, *picture);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      Refuse(codes::kManifestMissingFile, where, "picture " + Quoted(*picture) + " not found (" + PathToUtf8(path) + ")", at);
    }
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 3> magic{};
    in.read(reinterpret_cast<char*>(magic.data()), magic.size());
    if (!in || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF) {
      Refuse(codes::kManifestValue, where, "picture " + Quoted(*picture) + " is not a JPEG image", at);
    }
    m.picture = path;
    CheckPictureSize(path, *picture, at, findings);
  });
  findings.Check(node, [&] { ReadIdentityKeys(*table, folder, m); });
}

// The files of a set that are read and checked (names, kinds, targets) even
// when the set makes more files than a package holds, so that a set too
// large is not the only error shown.
constexpr std::size_t kSetFilesChecked = 1000;

// Where a file set's refusals point people who need a folder tree.
constexpr std::string_view kTreeAdvice = "see \"Installing a folder tree\" in docs/manifest.md";

// What one [[item]] became: its files (one for a single source) and, for a
// file set, how many files it matched.
struct ReadResult {
  std::vector<ManifestItem> items;
  bool isSet = false;
  std::size_t matched = 0;
  std::string source;               // as written
  const toml::node* at = nullptr;   // the source's node
  std::vector<fs::path> folders;    // a set's folders looked through
};

// The checks of a file's unpacked name (UTF-8), giving it in Windows-1252.
std::string CheckedName(const std::string& utf8Name, std::string_view where, const toml::node* at) {
  if (utf8Name.empty()) Refuse(codes::kManifestValue, where, "name is empty", at);
  if (utf8Name.find_first_of("\\/:") != std::string::npos) {
    Refuse(codes::kManifestValue, where, "name " + Quoted(utf8Name) + " has folder parts ('\\', '/' and ':' are not allowed)", at);
  }
  if (utf8Name == "." || utf8Name == "..") Refuse(codes::kManifestValue, where, "name " + Quoted(utf8Name) + " is not a file name", at);
  std::string name = Encode(utf8Name, "name", kItemTextCapacity, where, at);
  if (const char* fault = setup::package::FileNameFault(name)) {
    Refuse(HasControlCharacter(name) ? codes::kManifestText : codes::kManifestValue, where, "name " + Quoted(utf8Name) + " is not a plain file name: it " + fault, at);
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
    Refuse(refusal.entries.front().code, where, "{dir} would hold the folder " + Quoted(part) + " of " + Quoted(shown) +
                      ", which is no plain folder name (" + why + ")", at);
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

ReadResult ReadItem(const toml::node& node, std::size_t position, const fs::path& folder, Findings& findings) {
  ReadResult result;
  const std::string number = "item " + std::to_string(position + 1);
  const auto* table = node.as_table();
  if (!table) Refuse(codes::kManifestValue, number, "must be a table ([[item]])", &node);
  const Place place = findings.PlaceAt(PlaceOf(&node));

  const toml::node* nameNode = table->get("name");
  const toml::node* sourceNode = table->get("source");
  const toml::node* kindNode = table->get("kind");
  const toml::node* parametersNode = table->get("parameters");
  const std::string* source = sourceNode && sourceNode->is_string() ? &sourceNode->as_string()->get() : nullptr;
  result.at = sourceNode ? sourceNode : &node;
  if (source) {
    result.source = *source;
    std::error_code ec;
    result.isSet = IsGlob(*source) || (!source->empty() && (source->back() == '/' || source->back() == '\\')) ||
                   (!source->empty() && fs::is_directory(Resolve(folder, *source), ec));
  }

  // The label names the item by its name as unpacked, or by its set, for every later message.
  std::string shownName;
  if (result.isSet) shownName = *source;
  else if (nameNode && nameNode->is_string()) shownName = nameNode->as_string()->get();
  else if (source) shownName = PathToUtf8(PathFromUtf8(*source).filename());
  const std::string label = shownName.empty() ? number : number + " (" + Quoted(shownName) + ")";
  const std::string& where = label;

  findings.Check(&node, [&] {
    RefuseUnknownKeys(*table,
                      {"source", "name", "kind", "parameters", "optional", "default_checked", "abort_on_failure",
                       "caption", "order"},
                      where);
  });

  // The keys every file of the item shares.
  ManifestItem shared;
  shared.where = place;
  shared.manifestItem = position + 1;
  bool kindKnown = false;
  findings.Check(kindNode ? kindNode : &node, [&] {
    const std::string* kind = String(*table, "kind", where);
    if (!kind) Refuse(codes::kManifestValue, where, "kind is missing (one of run, msi, copy, copy-keep, none)");
    const auto& kinds = setup::package::kItemKinds;
    const auto found =
        std::find_if(kinds.begin(), kinds.end(), [&](const setup::package::ItemKindFacts& k) { return k.name == *kind; });
    if (found == kinds.end()) {
      std::vector<std::string_view> names;
      for (const setup::package::ItemKindFacts& k : kinds) names.push_back(k.name);
      const std::optional<std::string> nearest = NearestName(*kind, names);
      // unknown-kind
      Refuse(codes::kManifestValue, where, "kind " + Quoted(*kind) + " is not one of run, msi, copy, copy-keep, none" +
                        (nearest ? " (did you mean " + Quoted(*nearest) + "?)" : ""));
    }
    shared.kind = found->kind;
    kindKnown = true;
  });
  const bool copyKind = setup::package::ItemKindOf(shared.kind).copies;
  std::string parameters;  // UTF-8, as written
  bool parametersRead = false;
  findings.Check(parametersNode ? parametersNode : &node, [&] {
    if (const std::string* text = String(*table, "parameters", where)) parameters = *text;
    parametersRead = true;
    if (parameters.find("{dir}") != std::string::npos && (!result.isSet || (kindKnown && !copyKind))) {
      Refuse(codes::kManifestFileSet, where, "parameters hold {dir}, which stands only in the target folder of a copy or copy-keep item "
                    "whose source is a file set");  // dir-token-misplaced
    }
    if (kindKnown) {
      if (const std::optional<std::string> warning = ParametersPlaceholderWarning(shared.kind, parameters)) {
        findings.Warn(codes::kPlaceholderInParameters, where, *warning, parametersNode);  // placeholder-in-parameters
      }
    }
  });
  findings.Check(&node, [&] { shared.caption = Text(*table, "caption", kItemTextCapacity, where); });
  findings.Check(&node, [&] { shared.optional = Flag(*table, "optional", where); });
  findings.Check(&node, [&] { shared.defaultChecked = Flag(*table, "default_checked", where); });
  findings.Check(&node, [&] { shared.abortOnFailure = Flag(*table, "abort_on_failure", where); });
  shared.order = static_cast<std::uint32_t>(position);
  if (const toml::node* order = table->get("order")) {
    findings.Check(order, [&] {
      const auto* value = order->as_integer();
      if (!value || value->get() < 0 || value->get() > kMaxOrder) {
        Refuse(codes::kManifestValue, where, "order must be a whole number from 0 to " + std::to_string(kMaxOrder));
      }
      shared.order = static_cast<std::uint32_t>(value->get());
    });
  }
  const toml::node* captionNode = table->get("caption");
  if (captionNode && !shared.optional) {
    findings.Warn(codes::kCaptionUnused, where, "has a caption but is not optional; the caption shows only beside an optional item's tick box",
                  captionNode);
  }
  if (shared.optional && !captionNode) {
    findings.Warn(codes::kCaptionMissing, where, "is optional but has no caption; its tick box in the Install Options dialog has no text",
                  &node);
  }

  // The files: one for a single source, every match for a set.
  struct Candidate {
    fs::path path;
    std::string shown;        // source as written, or base/relative
    std::string folder;       // a set file's folder, "\" between parts
    std::vector<std::string> folderParts;  // its folders, as the file system names them
    std::string label;
    const toml::node* at;
  };
  std::vector<Candidate> candidates;
  findings.Check(sourceNode ? sourceNode : &node, [&] {
    source = String(*table, "source", where);
    if (!source || source->empty()) Refuse(codes::kManifestValue, where, "source is missing");
    if (result.isSet) {
      if (nameNode) {
        Refuse(codes::kManifestFileSet, where, "name cannot be given for a file set (source " + Quoted(*source) +
                          "): each of its files is unpacked under its own name", nameNode);  // name-on-file-set
      }
      ExpandedSet set;
      try {
        set = ExpandFileSet(folder, *source, kSetFilesChecked);
      } catch (const KitError& e) {
        Refuse(e.code(), where, "source " + Quoted(*source) + ": " + e.what());
      }
      result.matched = set.count;
      result.folders = set.folders;
      if (set.count == 0) {
        std::error_code ec;
        const fs::path base = Resolve(folder, set.base);
        if (!fs::is_directory(base, ec)) {
          if (!IsGlob(*source)) Refuse(codes::kManifestMissingFile, where, "source " + Quoted(*source) + " not found (" + PathToUtf8(base) + ")");
          Refuse(codes::kManifestFileSet, where, "source " + Quoted(*source) + " matches no file: its folder " + PathToUtf8(base) +
                            " does not exist");  // set-matches-nothing
        }
        if (!IsGlob(*source)) {
          Refuse(codes::kManifestFileSet, where, "source " + Quoted(*source) + " is a folder with no files (" + PathToUtf8(base) + ")");  // set-matches-nothing
        }
        Refuse(codes::kManifestFileSet, where, "source " + Quoted(*source) + " matches no file in " + PathToUtf8(base) +
                          CaseHint(folder, *source));  // set-matches-nothing
      }

      for (const SetFile& file : set.files) {
        const std::string shown = set.base.empty() ? file.relative : set.base + "/" + file.relative;
        candidates.push_back({file.path, shown, file.folder, file.folderParts, number + " (" + Quoted(shown) + ")",
                              sourceNode});
      }
      return;
    }
    const fs::path path = Resolve(folder, *source);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      Refuse(codes::kManifestMissingFile, where, "source " + Quoted(*source) + " not found (" + PathToUtf8(path) + ")");
    }
    if (!fs::is_regular_file(path, ec)) {
      Refuse(codes::kManifestMissingFile, where, "source " + Quoted(*source) + " is not a file (" + PathToUtf8(path) + ")");
    }
    candidates.push_back({path, *source, {}, {}, label, sourceNode});
  });

  // Each of a set's files would be an item of its own, with a tick box each.
  if (result.isSet && shared.optional && result.matched > 1) {
    findings.Check(table->get("optional"), [&] {
      // optional-file-set
      Refuse(codes::kManifestFileSet, where, "optional = true on a file set of " + std::to_string(result.matched) + " files would show " +
                        std::to_string(result.matched) +
                        " tick boxes in Install Options, one per file; an optional part of several files belongs "
                        "in one file: an MSI package (a feature of it) or one archive that a run item unpacks",
             table->get("optional"));
    });
  }

  // A single source that is missing still has its name checked.
  if (candidates.empty() && !result.isSet && nameNode) {
    findings.Check(nameNode, [&] {
      const std::string* name = String(*table, "name", where);
      if (name) CheckedName(*name, where, nameNode);
    });
  }

  // ... and so has its copy target, so that every error of the item comes at once.
  if (candidates.empty() && kindKnown && copyKind && parametersRead &&
      (result.isSet || parameters.find("{dir}") == std::string::npos)) {
    findings.Check(parametersNode ? parametersNode : &node, [&] {
      const std::string target = result.isSet ? ReplaceDirToken(parameters, "") : parameters;
      Encode(target, "parameters", kItemTextCapacity, where, parametersNode);
      if (const std::optional<std::string> problem = CopyTargetProblem(target)) Refuse(codes::kManifestValue, where, *problem);
    });
  }

  // A set's target that is refused for one file would be for the others:
  // said once.
  bool targetRefused = false;
  std::set<std::string> checkedFolders;
  for (const Candidate& candidate : candidates) {
    ManifestItem item = shared;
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
      const std::string utf8Name = nameNode ? *String(*table, "name", where)
                                            : PathToUtf8(candidate.path.filename());
      item.name = CheckedName(utf8Name, item.label, nameNode ? nameNode : candidate.at);
    });
    // Each folder {dir} would hold is checked once, for the first file in it.
    if (result.isSet && copyKind && parametersRead && parameters.find("{dir}") != std::string::npos &&
        checkedFolders.insert(candidate.folder).second) {
      check(parametersNode ? parametersNode : &node, [&] {
        for (const std::string& part : candidate.folderParts) CheckDirPart(part, candidate.shown, item.label, parametersNode);
      });
    }
    const std::size_t errorsBefore = findings.errors.size();
    if (targetRefused) sound = false;
    else check(parametersNode ? parametersNode : &node, [&] {
      if (!parametersRead) return;
      std::string target = result.isSet && copyKind ? ReplaceDirToken(parameters, candidate.folder) : parameters;
      if (copyKind) target = setup::package::WithBackslashes(target);
      item.parameters = Encode(target, "parameters", kItemTextCapacity, item.label, parametersNode);
      if (!copyKind) return;
      if (const std::optional<std::string> problem = CopyTargetProblem(target)) Refuse(codes::kManifestValue, item.label, *problem);
    });
    if (result.isSet && findings.errors.size() != errorsBefore) targetRefused = true;
    if (kindKnown) {
      check(candidate.at, [&] {
        if (const std::optional<std::string> problem = ItemFileProblem(item.kind, item.source, item.sourceShown)) {
          Refuse(codes::kManifestWrongKind, item.label, *problem);  // msi-not-an-installer-package, run-not-a-program
        }
      });
    }
    if (sound) result.items.push_back(std::move(item));
  }
  return result;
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
          PlaceOf(nodes[i]), codes::kManifestDuplicateName, item.label + ": name is already used by " + earlier.label + " for another source (" +
                   Quoted(item.sourceShown) + " and " + Quoted(earlier.sourceShown) +
                   "); both would unpack to the same file: the package's files are unpacked side by side into one "
                   "folder, so their names must differ, ignoring letter case; a tree with repeated names belongs in "
                   "an MSI (" + std::string(kTreeAdvice) + ")");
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
    if (sign->find_first_not_of(" \t\r\n") == std::string::npos) Refuse(codes::kManifestValue, "build", "sign is empty", table->get("sign"));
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
    findings.Error({}, codes::kManifestValue, "manifest: " + std::to_string(count) + " items; a package holds at most " + std::to_string(limit));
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
                         "): install a larger tree from an MSI package (kind = \"msi\"; " + std::string(kTreeAdvice) + ")");
    } else if (count <= limit) {
      findings.Error({}, codes::kManifestValue, "manifest: " + std::to_string(files) + " items; a package holds at most " + std::to_string(limit));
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
        findings.Error(PlaceOf(&node), e.code(), where + ": " + key + " " + e.what());  // define-undefined, environment-unset, define-syntax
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
    findings.Check(node, [&] { Refuse(codes::kManifestValue, "manifest", "defines must be a table ([defines])", node); });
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
        Refuse(codes::kManifestValue, "defines", Quoted(name) + " is no define name (a letter or _, then letters, digits and _)", &value);
      }
      const auto* text = value.as_string();
      if (!text) Refuse(codes::kManifestValue, "defines", name + " must be a text", &value);
      try {
        defaults[name] = environmentOnly.ExpandEnvironmentOnly(text->get());
      } catch (const KitError& e) {
        Refuse(e.code(), "defines", name + " " + e.what(), &value);  // define-undefined, environment-unset, define-syntax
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
    throw KitError(codes::kManifestSyntax, plain.text, Place{std::string(shownAs), static_cast<std::uint32_t>(plain.line), static_cast<std::uint32_t>(plain.column)});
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
