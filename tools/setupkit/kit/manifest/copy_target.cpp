// Checking copy targets against the setup's placeholder expansion.
#include "kit/manifest/copy_target.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "package/folder_placeholders.h"

namespace setupkit {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The placeholders as narrow texts, in the setup's order.
std::vector<std::string> Placeholders() {
  std::vector<std::string> names;
  for (const auto& placeholder : setup::package::kFolderPlaceholders) {
    names.emplace_back(placeholder.text.begin(), placeholder.text.end());  // plain ASCII
  }
  return names;
}

// Environment variables and other names people write for the placeholders' folders.
struct Alias {
  std::string_view name;
  std::string_view placeholder;
};
constexpr std::array<Alias, 13> kAliases{{
    {"PROGRAMFILES", "[PROGRAMFILESFOLDER]"},
    {"PROGRAMFILES(X86)", "[PROGRAMFILESFOLDER]"},
    {"PROGRAMW6432", "[PROGRAMFILESFOLDER]"},
    {"PROGRAMFILESDIR", "[PROGRAMFILESFOLDER]"},
    {"APPDATA", "[APPDATAFOLDER]"},
    {"PROGRAMDATA", "[COMMONAPPDATAFOLDER]"},
    {"ALLUSERSPROFILE", "[COMMONAPPDATAFOLDER]"},
    {"COMMONAPPDATA", "[COMMONAPPDATAFOLDER]"},
    {"WINDIR", "[WINDOWSFOLDER]"},
    {"SYSTEMROOT", "[WINDOWSFOLDER]"},
    {"WINDOWS", "[WINDOWSFOLDER]"},
    {"SYSTEM", "[SYSTEMFOLDER]"},
    {"SYSTEM32", "[SYSTEMFOLDER]"},
}};

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The placeholder `text` begins with, or empty.
std::string LeadingPlaceholder(std::string_view text) {
  const std::string upper = Upper(text);
  for (const std::string& placeholder : Placeholders()) {
    if (upper.starts_with(placeholder)) return placeholder;
  }
  return {};
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

std::string NearestPlaceholder(std::string_view name) {
  std::string key = Upper(name);
  const auto strip = [&](char open, char close) {
    if (key.size() >= 2 && key.front() == open && key.back() == close) key = key.substr(1, key.size() - 2);
  };
  strip('%', '%');
  strip('[', ']');
  for (const Alias& alias : kAliases) {
    if (key == alias.name) return std::string(alias.placeholder);
  }
  std::string best;
  std::size_t bestDistance = std::string::npos;
  for (const std::string& placeholder : Placeholders()) {
    const std::string bare = placeholder.substr(1, placeholder.size() - 2);
    const std::size_t distance = std::min(EditDistance(key, bare), EditDistance(key, bare.substr(0, bare.size() - 6)));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = placeholder;
    }
  }
  return best;
}

std::optional<std::string> CopyTargetProblem(std::string_view target) {
  const std::string shown = Quoted(target);
  if (target.empty()) {
    return "parameters is empty: a copy item needs its target folder, such as "
           "\"[PROGRAMFILESFOLDER]\\Veltrane\\Quorvix\"";
  }
  // %NAME%: the setup expands no environment variables.
  for (std::size_t open = target.find('%'); open != std::string_view::npos; open = target.find('%', open + 1)) {
    const std::size_t close = target.find('%', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = target.substr(open + 1, close - open - 1);
    if (!name.empty() && name.find_first_of("\\/ ") == std::string_view::npos) {
      return "parameters " + shown + " holds %" + std::string(name) +
             "%, which the setup does not expand (it would make a folder of that name); use " +
             NearestPlaceholder(name);
    }
  }
  // Every "[...]" must be one of the placeholders, and only at the start:
  // each stands for a whole folder path.
  const std::vector<std::string> placeholders = Placeholders();
  for (std::size_t open = target.find('['); open != std::string_view::npos; open = target.find('[', open + 1)) {
    const std::size_t close = target.find(']', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view found = target.substr(open, close - open + 1);
    if (std::find(placeholders.begin(), placeholders.end(), Upper(found)) == placeholders.end()) {
      return "parameters " + shown + " holds " + std::string(found) +
             ", which is no folder placeholder (the setup would take it literally); use " + NearestPlaceholder(found);
    }
    if (open != 0) {
      return "parameters " + shown + " holds " + std::string(found) +
             " after its start; a placeholder stands for a whole folder path and must begin the target";
    }
  }
  // The setup takes a drive or "\\server" as absolute; the builder sees the
  // text before expansion and wants a share name after the server too, as no
  // folder can be written at a server's root.
  const setup::package::FolderRoot root = setup::package::RootOfFolder(target);
  const bool placed = root == setup::package::FolderRoot::Drive || root == setup::package::FolderRoot::Share;
  if (LeadingPlaceholder(target).empty() && !placed) {
    return "parameters " + shown +
           " is no absolute folder (the setup would write relative to its current folder or drive); "
           "begin it with a placeholder such as [PROGRAMFILESFOLDER], a drive (C:\\) or a share (\\\\server\\share)";
  }
  return std::nullopt;
}

}  // namespace setupkit
