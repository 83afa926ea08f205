// The manifest readers' shared pieces: refusing, and reading single values.
#include "kit/manifest/manifest_reading.h"

#include "kit/core/diagnostic_codes.h"
#include "kit/core/paths.h"
#include "kit/core/windows1252.h"
#include "kit/manifest/nearest_name.h"

namespace setupkit::manifest_reading {
namespace fs = std::filesystem;

void Refuse(std::string_view code, std::string_view where, std::string_view what, const toml::node* at) {
  throw Refusal{{{std::string(code), std::string(where) + ": " + std::string(what), PlaceOf(at)}}};
}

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
      refusal.entries.push_back({std::string(codes::kManifestUnknownKey),
                                 std::string(where) + ": unknown key " + Quoted(key.str()) +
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
    Refuse(codes::kManifestText, where,
           std::string(key) + " holds " + CodePointName(*encoded.unmappable) + ", which Windows-1252 cannot hold",
           node);
  }
  if (encoded.bytes.size() > capacity) {
    Refuse(codes::kManifestText, where,
           std::string(key) + " is " + std::to_string(encoded.bytes.size()) + " bytes, the field holds " +
               std::to_string(capacity),
           node);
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

fs::path Resolve(const fs::path& folder, const std::string& utf8) { return folder / PathFromUtf8(utf8); }

}  // namespace setupkit::manifest_reading
