// Reading the TOML manifest and refusing everything the package cannot hold.
#include "kit/manifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "kit/copy_target.h"
#include "kit/file_io.h"
#include "kit/item_kinds.h"
#include "kit/kit_error.h"
#include "kit/manifest_characters.h"
#include "kit/paths.h"
#include "kit/welcome_picture.h"
#include "kit/windows1252.h"
#include "package/file_names.h"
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
    std::string message;            // "where: what"
    toml::source_position at = {};  // line 0: the place is not known
  };
  std::vector<Entry> entries;
};

// Where the reader found `node` (line 0 for none or a node made in memory).
toml::source_position PlaceOf(const toml::node* node) { return node ? node->source().begin : toml::source_position{}; }

[[noreturn]] void Refuse(std::string_view where, std::string_view what, const toml::node* at = nullptr) {
  throw Refusal{{{std::string(where) + ": " + std::string(what), PlaceOf(at)}}};
}

// Everything a manifest's reading found: refusals and warnings, each as
// "file:line:column: where: what" where the place is known.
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
        errors.push_back(Place(entry.at.line != 0 ? entry.at : PlaceOf(fallback)) + entry.message);
      }
    }
  }
  // Records a warning about `at`.
  void Warn(std::string_view where, std::string_view what, const toml::node* at) {
    warnings.push_back(Place(PlaceOf(at)) + std::string(where) + ": " + std::string(what));
  }
  // "file:line:column: " for a place the reader found, else empty.
  std::string Place(const toml::source_position& at) const {
    if (at.line == 0) return {};
    return shownAs_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
  }

  std::vector<std::string> errors;
  std::vector<std::string> warnings;

 private:
  std::string shownAs_;
};

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Refuses every key of `table` that is not in `known`, all of them at once.
void RefuseUnknownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                       std::string_view where) {
  Refusal refusal;
  for (const auto& [key, value] : table) {
    if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
      refusal.entries.push_back({std::string(where) + ": unknown key " + Quoted(key.str()), PlaceOf(&value)});
    }
  }
  if (!refusal.entries.empty()) throw refusal;
}

// A text value encoded to Windows-1252 and checked against its field.
std::string Text(const toml::table& table, std::string_view key, std::size_t capacity, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return {};
  const auto* value = node->as_string();
  if (!value) Refuse(where, std::string(key) + " must be a text", node);
  const std::string& utf8 = value->get();
  Encoded1252 encoded = EncodeWindows1252(utf8);
  if (encoded.unmappable) {
    Refuse(where, std::string(key) + " holds " + CodePointName(*encoded.unmappable) +
                      ", which Windows-1252 cannot hold", node);
  }
  if (encoded.bytes.size() > capacity) {
    Refuse(where, std::string(key) + " is " + std::to_string(encoded.bytes.size()) + " bytes, the field holds " +
                      std::to_string(capacity), node);
  }
  return std::move(encoded.bytes);
}

bool Flag(const toml::table& table, std::string_view key, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return false;
  const auto* value = node->as_boolean();
  if (!value) Refuse(where, std::string(key) + " must be true or false", node);
  return value->get();
}

const std::string* String(const toml::table& table, std::string_view key, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return nullptr;
  const auto* value = node->as_string();
  if (!value) Refuse(where, std::string(key) + " must be a text", node);
  return &value->get();
}

// "major.minor.build", each 0..65535.
void ParseVersion(const std::string& text, Manifest& m) {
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
  if (!ok) Refuse("package", "version " + Quoted(text) + " is not \"major.minor.build\" with numbers 0 to 65535");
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
    if (!fs::is_regular_file(path, ec)) Refuse("package", "icon " + Quoted(*icon) + " not found (" + PathToUtf8(path) + ")");
    m.icon = path;
  }
  const toml::node* node = table.get("version_info");
  if (!node) return;
  const auto* info = node->as_table();
  constexpr std::string_view where = "package.version_info";
  if (!info) Refuse("package", "version_info must be a table ([package.version_info])");
  RefuseUnknownKeys(*info, {"company", "product", "description", "copyright"}, where);
  constexpr std::size_t kVersionTextLimit = 256;  // characters shown in a file's properties
  m.versionInfo.emplace();
  for (const auto& [key, name] : {std::pair{"company", "CompanyName"}, std::pair{"product", "ProductName"},
                                  std::pair{"description", "FileDescription"}, std::pair{"copyright", "LegalCopyright"}}) {
    const std::string* text = String(*info, key, where);
    if (!text) continue;
    if (text->size() > kVersionTextLimit) Refuse(where, std::string(key) + " is longer than 256 bytes");
    if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 32; })) {
      Refuse(where, std::string(key) + " holds a control character");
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
    findings.Warn("package", "picture " + Quoted(shownAs) + " " + *problem, at);
  }
}

void ReadPackageTable(const toml::table& root, const fs::path& folder, Manifest& m, Findings& findings) {
  const toml::node* node = root.get("package");
  if (!node) {
    findings.Warn("package", "no title; the welcome screen shows no product title", nullptr);
    return;
  }
  const auto* table = node->as_table();
  if (!table) Refuse("manifest", "package must be a table ([package])", node);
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
      else Refuse(where, "pack_mode " + Quoted(*mode) + " is not one of bzip2, stored, auto", table->get("pack_mode"));
    }
  });
  findings.Check(table->get("block_size"), [&] {
    if (const toml::node* size = table->get("block_size")) {
      const auto* value = size->as_integer();
      if (!value || value->get() < 1 || value->get() > 9) {
        Refuse(where, "block_size must be a whole number from 1 to 9", size);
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
  if (!table->get("title")) findings.Warn(where, "no title; the welcome screen shows no product title", node);
  findings.Check(table->get("picture"), [&] {
    const std::string* picture = String(*table, "picture", where);
    if (!picture) return;
    const toml::node* at = table->get("picture");
    const fs::path path = Resolve(folder, *picture);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      Refuse(where, "picture " + Quoted(*picture) + " not found (" + PathToUtf8(path) + ")", at);
    }
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 3> magic{};
    in.read(reinterpret_cast<char*>(magic.data()), magic.size());
    if (!in || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF) {
      Refuse(where, "picture " + Quoted(*picture) + " is not a JPEG image", at);
    }
    m.picture = path;
    CheckPictureSize(path, *picture, at, findings);
  });
  findings.Check(node, [&] { ReadIdentityKeys(*table, folder, m); });
}

ManifestItem ReadItem(const toml::node& node, std::size_t position, const fs::path& folder, Findings& findings) {
  ManifestItem item;
  const std::string number = "item " + std::to_string(position + 1);
  const auto* table = node.as_table();
  if (!table) Refuse(number, "must be a table ([[item]])", &node);
  item.where = findings.Place(PlaceOf(&node));

  // The label names the item by its name as unpacked, for every later message.
  const toml::node* nameNode = table->get("name");
  const toml::node* sourceNode = table->get("source");
  std::string shownName;
  if (nameNode && nameNode->is_string()) shownName = nameNode->as_string()->get();
  else if (sourceNode && sourceNode->is_string()) shownName = PathToUtf8(PathFromUtf8(sourceNode->as_string()->get()).filename());
  item.label = shownName.empty() ? number : number + " (" + Quoted(shownName) + ")";
  const std::string& where = item.label;

  findings.Check(&node, [&] {
    RefuseUnknownKeys(*table,
                      {"source", "name", "kind", "parameters", "optional", "default_checked", "abort_on_failure",
                       "caption", "order"},
                      where);
  });

  const std::string* source = nullptr;
  findings.Check(sourceNode ? sourceNode : &node, [&] {
    source = String(*table, "source", where);
    if (!source || source->empty()) Refuse(where, "source is missing");
    item.source = Resolve(folder, *source);
    std::error_code ec;
    if (!fs::exists(item.source, ec)) {
      Refuse(where, "source " + Quoted(*source) + " not found (" + PathToUtf8(item.source) + ")");
    }
    if (!fs::is_regular_file(item.source, ec)) {
      Refuse(where, "source " + Quoted(*source) + " is not a file (" + PathToUtf8(item.source) + ")");
    }
  });

  findings.Check(nameNode ? nameNode : &node, [&] {
    if (!nameNode && (!source || source->empty())) return;  // refused above
    const std::string utf8Name = nameNode ? *String(*table, "name", where) : PathToUtf8(PathFromUtf8(*source).filename());
    if (utf8Name.empty()) Refuse(where, "name is empty");
    if (utf8Name.find_first_of("\\/:") != std::string::npos) {
      Refuse(where, "name " + Quoted(utf8Name) + " has folder parts ('\\', '/' and ':' are not allowed)");
    }
    if (utf8Name == "." || utf8Name == "..") Refuse(where, "name " + Quoted(utf8Name) + " is not a file name");
    if (nameNode) {
      item.name = Text(*table, "name", kItemTextCapacity, where);
    } else {
      toml::table shadow;
      shadow.insert("name", utf8Name);
      item.name = Text(shadow, "name", kItemTextCapacity, where);
    }
    if (const char* fault = setup::package::FileNameFault(item.name)) {
      Refuse(where, "name " + Quoted(utf8Name) + " is not a plain file name: it " + fault);
    }
  });

  const toml::node* kindNode = table->get("kind");
  findings.Check(kindNode ? kindNode : &node, [&] {
    const std::string* kind = String(*table, "kind", where);
    if (!kind) Refuse(where, "kind is missing (one of run, msi, copy, copy-keep, none)");
    const auto found = std::find_if(kItemKinds.begin(), kItemKinds.end(), [&](const ItemKindName& k) { return k.name == *kind; });
    if (found == kItemKinds.end()) Refuse(where, "kind " + Quoted(*kind) + " is not one of run, msi, copy, copy-keep, none");
    item.kind = found->kind;
  });

  const toml::node* parametersNode = table->get("parameters");
  findings.Check(parametersNode ? parametersNode : &node, [&] {
    item.parameters = Text(*table, "parameters", kItemTextCapacity, where);
    if (item.kind != setup::package::kKindCopy && item.kind != setup::package::kKindCopyKeep) return;
    const std::string* target = String(*table, "parameters", where);
    if (const std::optional<std::string> problem = CopyTargetProblem(target ? *target : std::string())) {
      Refuse(where, *problem);
    }
  });
  findings.Check(&node, [&] { item.caption = Text(*table, "caption", kItemTextCapacity, where); });
  findings.Check(&node, [&] { item.optional = Flag(*table, "optional", where); });
  findings.Check(&node, [&] { item.defaultChecked = Flag(*table, "default_checked", where); });
  findings.Check(&node, [&] { item.abortOnFailure = Flag(*table, "abort_on_failure", where); });

  item.order = static_cast<std::uint32_t>(position);
  if (const toml::node* order = table->get("order")) {
    findings.Check(order, [&] {
      const auto* value = order->as_integer();
      if (!value || value->get() < 0 || value->get() > kMaxOrder) {
        Refuse(where, "order must be a whole number from 0 to " + std::to_string(kMaxOrder));
      }
      item.order = static_cast<std::uint32_t>(value->get());
    });
  }

  const toml::node* captionNode = table->get("caption");
  if (captionNode && !item.optional) {
    findings.Warn(where, "has a caption but is not optional; the caption shows only beside an optional item's tick box",
                  captionNode);
  }
  if (item.optional && !captionNode) {
    findings.Warn(where, "is optional but has no caption; its tick box in the Install Options dialog has no text",
                  &node);
  }
  return item;
}

// [build]: how the setup file is made, beyond the package's content.
void ReadBuildTable(const toml::table& root, Manifest& m) {
  const toml::node* node = root.get("build");
  if (!node) return;
  const auto* table = node->as_table();
  if (!table) Refuse("manifest", "build must be a table ([build])", node);
  RefuseUnknownKeys(*table, {"sign"}, "build");
  if (const std::string* sign = String(*table, "sign", "build")) {
    if (sign->find_first_not_of(" \t\r\n") == std::string::npos) Refuse("build", "sign is empty", table->get("sign"));
    m.sign = *sign;
  }
}

void ReadItems(const toml::table& root, const fs::path& folder, Manifest& m, Findings& findings) {
  const toml::node* node = root.get("item");
  const auto* array = node ? node->as_array() : nullptr;
  if (node && !array) Refuse("manifest", "item must be an array of tables ([[item]])", node);
  const std::size_t count = array ? array->size() : 0;
  if (count == 0) Refuse("manifest", "no [[item]] entries; a package needs at least one");
  if (count > static_cast<std::size_t>(setup::package::kMaxEntries)) {
    Refuse("manifest", std::to_string(count) + " items; a package holds at most " +
                           std::to_string(setup::package::kMaxEntries));
  }
  for (std::size_t i = 0; i < count; ++i) {
    const toml::node& entry = *array->get(i);
    findings.Check(&entry, [&] { m.items.push_back(ReadItem(entry, i, folder, findings)); });
  }

  // Two different files unpacked under one name would overwrite each other.
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (m.items[i].name.empty() || FoldCase(m.items[i].name) != FoldCase(m.items[j].name)) continue;
      std::error_code ec;
      if (fs::equivalent(m.items[i].source, m.items[j].source, ec)) continue;
      findings.errors.push_back(m.items[i].where + m.items[i].label + ": name is already used by " +
                                m.items[j].label + " for another source; both would unpack to the same file");
    }
  }
}

}  // namespace

Manifest ParseManifest(std::string_view text, const fs::path& folder, std::string_view shownAs) {
  RefuseMisplacedNonAscii(text, shownAs);
  toml::table root;
  try {
    root = toml::parse(text, shownAs);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    std::ostringstream msg;
    msg << shownAs << ":" << where.line << ":" << where.column << ": " << e.description();
    throw KitError(msg.str());
  }
  Findings findings(shownAs);
  Manifest m;
  findings.Check(nullptr, [&] { RefuseUnknownKeys(root, {"package", "item", "build"}, "manifest"); });
  findings.Check(nullptr, [&] { ReadBuildTable(root, m); });
  findings.Check(nullptr, [&] { ReadPackageTable(root, folder, m, findings); });
  findings.Check(nullptr, [&] { ReadItems(root, folder, m, findings); });
  if (!findings.errors.empty()) {
    std::string all;
    for (const std::string& error : findings.errors) all += (all.empty() ? "" : "\n") + error;
    throw KitError(all);
  }
  m.warnings = std::move(findings.warnings);
  return m;
}

Manifest LoadManifest(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KitError("cannot read manifest " + PathToUtf8(path));
  std::ostringstream text;
  text << in.rdbuf();
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return ParseManifest(text.str(), folder, PathToUtf8(path));
}

}  // namespace setupkit
