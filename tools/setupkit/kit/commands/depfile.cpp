// Writing the build's dependency file.
#include "kit/commands/depfile.h"

#include <optional>
#include <set>
#include <string_view>

#include "kit/core/diagnostics.h"
#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/io/file_io.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {

// The path as written into the file: absolute, normal, "/" between folders
// on Windows too (a backslash there could escape what follows it).
std::string Written(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
#ifdef _WIN32
  return PathToUtf8(full.lexically_normal().generic_u8string());
#else
  return PathToUtf8(full.lexically_normal());
#endif
}

// Whether the ':' at `at` is a Windows drive's ("C:/...").
bool DriveColon(std::string_view text, std::size_t at) {
#ifdef _WIN32
  return at == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
#else
  (void)text;
  (void)at;
  return false;
#endif
}

// What is wrong with the written path `text`, or nothing. '#', '$' and ':'
// have escapes that make and Ninja read, but CMake's reading of a DEPFILE
// (add_custom_command, and so setupkit_add_setup) turns them into other
// paths, so they are refused with the rest.
std::optional<std::string> Problem(std::string_view text) {
  constexpr std::string_view kRefused = ";=*?[]&|<>^'\"`\\#$:";
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char ch = text[at];
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\n' || ch == '\r') return "holds a line break";
    if (byte < 0x20 || byte == 0x7F) return "holds a control character";
    if (kRefused.find(ch) != std::string_view::npos && !(ch == ':' && DriveColon(text, at))) {
      return std::string("holds '") + ch + "'";
    }
  }
  if (text.ends_with(')')) return "ends in ')', which make takes for an archive member";
  return std::nullopt;
}

std::string Escaped(const fs::path& path) {
  const std::string text = Written(path);
  if (const std::optional<std::string> problem = Problem(text)) {
    // depfile-path
    throw KitError(codes::kDepfilePath, "depfile: the path " + text + " " + *problem +
                                            "; make, Ninja and CMake could not all read it back as it is: rename it, "
                                            "or build without --depfile");
  }
  std::string out;
  for (const char ch : text) {
    if (ch == ' ') out += '\\';
    out += ch;
  }
  return out;
}

}  // namespace

std::string DepfileText(const fs::path& target, const std::vector<fs::path>& inputs) {
  std::string text = Escaped(target) + ":";
  std::set<std::string> seen;
  for (const fs::path& input : inputs) {
    const std::string escaped = Escaped(input);
    if (seen.insert(escaped).second) text += " \\\n  " + escaped;
  }
  return text + "\n";
}

void WriteDepfile(const fs::path& depfile, const fs::path& target, const std::vector<fs::path>& inputs) {
  const std::string text = DepfileText(target, inputs);
  WriteFileAtomically(depfile, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace setupkit
