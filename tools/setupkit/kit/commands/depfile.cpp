// Writing the build's dependency file.
#include "kit/commands/depfile.h"

#include <set>

#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/io/file_io.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {
std::string Escaped(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  const std::string text = PathToUtf8(full.lexically_normal());
  std::string out;
  for (const char ch : text) {
    if (ch == '\n' || ch == '\r') throw KitError("depfile: the path " + text + " holds a line break");
    if (ch == ' ' || ch == '#' || ch == '\t') out += '\\';
    if (ch == '$') out += '$';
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
