// What the manifest's readers share: the refusal a reader raises for an
// entry, the findings (coded and placed errors and warnings) a reading
// collects, and the readers of single values (texts in Windows-1252, flags,
// unknown keys). Only the manifest's own readers use it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "kit/core/kit_error.h"
#include "package/records.h"

namespace setupkit::manifest_reading {

// Capacities of the short text fields.
inline constexpr std::size_t kTitleCapacity = decltype(setup::package::PackageHeader::Title)::kCapacity;
inline constexpr std::size_t kOptionsCapacity = decltype(setup::package::PackageHeader::OptionsCaption)::kCapacity;
inline constexpr std::size_t kMessageCapacity = decltype(setup::package::PackageHeader::DoneText)::kCapacity;
inline constexpr std::size_t kItemTextCapacity = decltype(setup::package::SetupRecord::Caption)::kCapacity;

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
inline toml::source_position PlaceOf(const toml::node* node) {
  return node ? node->source().begin : toml::source_position{};
}

// Raises a Refusal with `code`: "where: what", at `at`'s place.
[[noreturn]] void Refuse(std::string_view code, std::string_view where, std::string_view what,
                         const toml::node* at = nullptr);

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
    if (!aboutKey && at.line != 0 &&
        std::find(unexpanded_.begin(), unexpanded_.end(), std::pair{at.line, at.column}) != unexpanded_.end()) {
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
bool HasControlCharacter(std::string_view text);

// `s` in double quotes, for messages.
std::string Quoted(std::string_view s);

// Refuses every key of `table` that is not in `known`, all of them at once,
// each with the known key it is nearest to.
void RefuseUnknownKeys(const toml::table& table, std::initializer_list<std::string_view> known, std::string_view where);

// `utf8`, the value of `key`, encoded to Windows-1252 and checked against its field.
std::string Encode(const std::string& utf8, std::string_view key, std::size_t capacity, std::string_view where,
                   const toml::node* node);

// A text value encoded to Windows-1252 and checked against its field; empty when absent.
std::string Text(const toml::table& table, std::string_view key, std::size_t capacity, std::string_view where);

// A true/false value; false when absent.
bool Flag(const toml::table& table, std::string_view key, std::string_view where);

// A text value as written (UTF-8); null when absent.
const std::string* String(const toml::table& table, std::string_view key, std::string_view where);

// `utf8`, a path the manifest names, taken from the manifest's folder.
std::filesystem::path Resolve(const std::filesystem::path& folder, const std::string& utf8);

}  // namespace setupkit::manifest_reading
