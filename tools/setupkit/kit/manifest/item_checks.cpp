// The file-kind and parameter checks of setup items.
#include "kit/manifest/item_checks.h"

#include <algorithm>
#include <vector>

#include "kit/identity/file_kinds.h"
#include "package/folder_placeholders.h"
#include "package/item_kinds.h"

namespace setupkit {
namespace pkg = setup::package;

namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && Upper(text.substr(text.size() - end.size())) == Upper(end);
}

}  // namespace

std::optional<std::string> ItemFileProblem(std::uint32_t kind, const std::filesystem::path& path,
                                           std::string_view shownAs) {
  const pkg::ItemFileCheck check = pkg::ItemKindOf(kind).fileCheck;
  if (check == pkg::ItemFileCheck::WindowsInstallerPackage && !IsCompoundFile(path)) {
    return "source " + Quoted(shownAs) +
           " is not a Windows Installer package (every .msi is a compound file; this one is not): "
           "msiexec would refuse to open it and the item would fail";
  }
  if (check == pkg::ItemFileCheck::WindowsProgram && !PeMachineOfFile(path)) {
    const std::string name = path.filename().string();
    if (EndsWithIgnoringCase(name, ".bat") || EndsWithIgnoringCase(name, ".cmd")) return std::nullopt;
    return "source " + Quoted(shownAs) +
           " is not a Windows program (a PE image): the setup cannot start it; it shows \"The following program "
           "could not be started\" and counts the item as failed (with abort_on_failure the installation stops)";
  }
  if (check == pkg::ItemFileCheck::WindowsProgram) {
    if (const std::optional<std::string> reason = PeNotStartableReason(path)) {
      return "source " + Quoted(shownAs) + " is " + *reason +
             ": the setup cannot start it and counts the item as failed; a DLL or driver belongs in a copy item or "
             "the program's MSI package";
    }
  }
  return std::nullopt;
}

std::optional<std::string> ParametersPlaceholderWarning(std::uint32_t kind, std::string_view parameters) {
  if (!pkg::ItemKindOf(kind).startsProgram) return std::nullopt;
  std::string found;
  for (const auto& placeholder : setup::package::kFolderPlaceholders) {
    const std::string text(placeholder.text.begin(), placeholder.text.end());  // plain ASCII
    const std::string upper = Upper(parameters);
    const std::size_t at = upper.find(text);
    if (at != std::string::npos) {
      found = std::string(parameters.substr(at, text.size()));
      break;
    }
  }
  if (found.empty()) {
    for (std::size_t open = parameters.find('%'); open != std::string_view::npos && found.empty();
         open = parameters.find('%', open + 1)) {
      const std::size_t close = parameters.find('%', open + 1);
      if (close == std::string_view::npos) break;
      const std::string_view name = parameters.substr(open + 1, close - open - 1);
      const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '(' ||
               c == ')';
      });
      if (plain) found = "%" + std::string(name) + "%";
    }
  }
  if (found.empty()) {
    const std::size_t open = parameters.find("${");
    if (open != std::string_view::npos) {
      const std::size_t close = parameters.find('}', open);
      found = std::string(parameters.substr(open, close == std::string_view::npos ? 2 : close - open + 1));
    }
  }
  if (found.empty()) return std::nullopt;
  return "parameters " + Quoted(parameters) + " hold " + found +
         ", which the setup passes to the program as written: it replaces folder placeholders only in the "
         "target folder of copy items and expands no environment variables";
}

}  // namespace setupkit
