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

#include "kit/item_kinds.h"
#include "kit/kit_error.h"
#include "kit/paths.h"
#include "kit/windows1252.h"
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


[[noreturn]] void Refuse(std::string_view where, std::string_view what) {
  throw KitError(std::string(where) + ": " + std::string(what));
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Refuses every key of `table` that is not in `known`.
void RefuseUnknownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                       std::string_view where) {
  for (const auto& [key, value] : table) {
    if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
      Refuse(where, "unknown key " + Quoted(key.str()));
    }
  }
}

// A text value encoded to Windows-1252 and checked against its field.
std::string Text(const toml::table& table, std::string_view key, std::size_t capacity, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return {};
  const auto* value = node->as_string();
  if (!value) Refuse(where, std::string(key) + " must be a text");
  const std::string& utf8 = value->get();
  Encoded1252 encoded = EncodeWindows1252(utf8);
  if (encoded.unmappable) {
    Refuse(where, std::string(key) + " holds " + CodePointName(*encoded.unmappable) +
                      ", which Windows-1252 cannot hold");
  }
  if (encoded.bytes.size() > capacity) {
    Refuse(where, std::string(key) + " is " + std::to_string(encoded.bytes.size()) + " bytes, the field holds " +
                      std::to_string(capacity));
  }
  return std::move(encoded.bytes);
}

bool Flag(const toml::table& table, std::string_view key, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return false;
  const auto* value = node->as_boolean();
  if (!value) Refuse(where, std::string(key) + " must be true or false");
  return value->get();
}

const std::string* String(const toml::table& table, std::string_view key, std::string_view where) {
  const toml::node* node = table.get(key);
  if (!node) return nullptr;
  const auto* value = node->as_string();
  if (!value) Refuse(where, std::string(key) + " must be a text");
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

void ReadPackageTable(const toml::table& root, const fs::path& folder, Manifest& m) {
  const toml::node* node = root.get("package");
  if (!node) return;
  const auto* table = node->as_table();
  if (!table) Refuse("manifest", "package must be a table ([package])");
  constexpr std::string_view where = "package";
  RefuseUnknownKeys(*table,
                    {"pack_mode", "admin_check", "version", "title", "options_caption", "options_heading", "done_text",
                     "fail_text", "update_done_text", "update_fail_text", "picture", "block_size"},
                    where);
  if (const std::string* mode = String(*table, "pack_mode", where)) {
    if (*mode == "bzip2") m.packMode = setup::package::kPackModeBzip2;
    else if (*mode == "stored") m.packMode = 0;
    else if (*mode == "auto") m.packModeAuto = true;
    else Refuse(where, "pack_mode " + Quoted(*mode) + " is not one of bzip2, stored, auto");
  }
  if (const toml::node* size = table->get("block_size")) {
    const auto* value = size->as_integer();
    if (!value || value->get() < 1 || value->get() > 9) Refuse(where, "block_size must be a whole number from 1 to 9");
    m.blockSize = static_cast<int>(value->get());
  }
  m.adminCheck = Flag(*table, "admin_check", where);
  if (const std::string* version = String(*table, "version", where)) ParseVersion(*version, m);
  m.title = Text(*table, "title", kTitleCapacity, where);
  m.optionsCaption = Text(*table, "options_caption", kOptionsCapacity, where);
  m.optionsHeading = Text(*table, "options_heading", kOptionsCapacity, where);
  m.doneText = Text(*table, "done_text", kMessageCapacity, where);
  m.failText = Text(*table, "fail_text", kMessageCapacity, where);
  m.updateDoneText = Text(*table, "update_done_text", kMessageCapacity, where);
  m.updateFailText = Text(*table, "update_fail_text", kMessageCapacity, where);
  if (const std::string* picture = String(*table, "picture", where)) {
    const fs::path path = Resolve(folder, *picture);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) Refuse(where, "picture " + Quoted(*picture) + " not found (" + PathToUtf8(path) + ")");
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 3> magic{};
    in.read(reinterpret_cast<char*>(magic.data()), magic.size());
    if (!in || magic[0] != 0xFF || magic[1] != 0xD8 || magic[2] != 0xFF) {
      Refuse(where, "picture " + Quoted(*picture) + " is not a JPEG image");
    }
    m.picture = path;
  }
}

ManifestItem ReadItem(const toml::node& node, std::size_t position, const fs::path& folder) {
  ManifestItem item;
  const std::string number = "item " + std::to_string(position + 1);
  const auto* table = node.as_table();
  if (!table) Refuse(number, "must be a table ([[item]])");

  // The label names the item by its name as unpacked, for every later message.
  const toml::node* nameNode = table->get("name");
  const toml::node* sourceNode = table->get("source");
  std::string shownName;
  if (nameNode && nameNode->is_string()) shownName = nameNode->as_string()->get();
  else if (sourceNode && sourceNode->is_string()) shownName = PathToUtf8(PathFromUtf8(sourceNode->as_string()->get()).filename());
  item.label = shownName.empty() ? number : number + " (" + Quoted(shownName) + ")";
  const std::string& where = item.label;

  RefuseUnknownKeys(*table,
                    {"source", "name", "kind", "parameters", "optional", "default_checked", "abort_on_failure",
                     "caption", "order"},
                    where);

  const std::string* source = String(*table, "source", where);
  if (!source || source->empty()) Refuse(where, "source is missing");
  item.source = Resolve(folder, *source);
  std::error_code ec;
  if (!fs::exists(item.source, ec)) {
    Refuse(where, "source " + Quoted(*source) + " not found (" + PathToUtf8(item.source) + ")");
  }
  if (!fs::is_regular_file(item.source, ec)) {
    Refuse(where, "source " + Quoted(*source) + " is not a file (" + PathToUtf8(item.source) + ")");
  }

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

  const std::string* kind = String(*table, "kind", where);
  if (!kind) Refuse(where, "kind is missing (one of run, msi, copy, copy-keep, none)");
  const auto found = std::find_if(kItemKinds.begin(), kItemKinds.end(), [&](const ItemKindName& k) { return k.name == *kind; });
  if (found == kItemKinds.end()) Refuse(where, "kind " + Quoted(*kind) + " is not one of run, msi, copy, copy-keep, none");
  item.kind = found->kind;

  item.parameters = Text(*table, "parameters", kItemTextCapacity, where);
  item.caption = Text(*table, "caption", kItemTextCapacity, where);
  item.optional = Flag(*table, "optional", where);
  item.defaultChecked = Flag(*table, "default_checked", where);
  item.abortOnFailure = Flag(*table, "abort_on_failure", where);

  item.order = static_cast<std::uint32_t>(position);
  if (const toml::node* order = table->get("order")) {
    const auto* value = order->as_integer();
    if (!value || value->get() < 0 || value->get() > kMaxOrder) {
      Refuse(where, "order must be a whole number from 0 to " + std::to_string(kMaxOrder));
    }
    item.order = static_cast<std::uint32_t>(value->get());
  }
  return item;
}

void ReadItems(const toml::table& root, const fs::path& folder, Manifest& m) {
  const toml::node* node = root.get("item");
  const auto* array = node ? node->as_array() : nullptr;
  if (node && !array) Refuse("manifest", "item must be an array of tables ([[item]])");
  const std::size_t count = array ? array->size() : 0;
  if (count == 0) Refuse("manifest", "no [[item]] entries; a package needs at least one");
  if (count > static_cast<std::size_t>(setup::package::kMaxEntries)) {
    Refuse("manifest", std::to_string(count) + " items; a package holds at most " +
                           std::to_string(setup::package::kMaxEntries));
  }
  for (std::size_t i = 0; i < count; ++i) m.items.push_back(ReadItem(*array->get(i), i, folder));

  // Two different files unpacked under one name would overwrite each other.
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (FoldCase(m.items[i].name) != FoldCase(m.items[j].name)) continue;
      std::error_code ec;
      if (fs::equivalent(m.items[i].source, m.items[j].source, ec)) continue;
      Refuse(m.items[i].label, "name is already used by item " + std::to_string(j + 1) +
                                   " for another source; both would unpack to the same file");
    }
  }
}

}  // namespace

Manifest ParseManifest(std::string_view text, const fs::path& folder, std::string_view shownAs) {
  toml::table root;
  try {
    root = toml::parse(text, shownAs);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    std::ostringstream msg;
    msg << shownAs << ":" << where.line << ":" << where.column << ": " << e.description();
    throw KitError(msg.str());
  }
  RefuseUnknownKeys(root, {"package", "item"}, "manifest");
  Manifest m;
  ReadPackageTable(root, folder, m);
  ReadItems(root, folder, m);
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
