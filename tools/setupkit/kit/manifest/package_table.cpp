// The manifest's [package] table.
#include "kit/manifest/package_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/paths.h"
#include "kit/identity/welcome_picture.h"
#include "kit/io/file_io.h"

namespace setupkit::manifest_reading {
namespace fs = std::filesystem;

namespace {

// "major.minor.build", each 0..65535.
void ParseVersion(const std::string& text, Manifest& m) {
  // Numbers and dots only, but not three of them: say what the format holds.
  if (!text.empty() && text.find_first_not_of("0123456789.") == std::string::npos) {
    const auto parts = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.')) + 1;
    if (parts > 3) {
      const std::size_t third = text.find('.', text.find('.', text.find('.') + 1) + 1);
      // version-parts
      Refuse(codes::kManifestValue, "package",
             "version " + Quoted(text) + " has " + std::to_string(parts) +
                 " parts; the setup file stores three, major.minor.build (0 to 65535 each; the version "
                 "information shows them with 0 as its fourth part): write " +
                 Quoted(text.substr(0, third)));
    }
    if (parts < 3) {
      Refuse(codes::kManifestValue, "package",
             "version " + Quoted(text) + " has " + std::to_string(parts) + (parts == 1 ? " part" : " parts") +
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
  if (!ok)
    Refuse(codes::kManifestValue, "package",
           "version " + Quoted(text) + " is not \"major.minor.build\" with numbers 0 to 65535");
  m.versionMajor = parts[0];
  m.versionMinor = parts[1];
  m.versionBuild = parts[2];
}

// The setup file's icon and [package.version_info]: texts of any script,
// kept in UTF-8 (the version information is Unicode).
void ReadIdentityKeys(const toml::table& table, const fs::path& folder, Manifest& m) {
  if (const std::string* icon = String(table, "icon", "package")) {
    const fs::path path = Resolve(folder, *icon);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
      Refuse(codes::kManifestMissingFile, "package", "icon " + Quoted(*icon) + " not found (" + PathToUtf8(path) + ")");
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
  for (const auto& [key, name] :
       {std::pair{"company", "CompanyName"}, std::pair{"product", "ProductName"},
        std::pair{"description", "FileDescription"}, std::pair{"copyright", "LegalCopyright"}}) {
    const std::string* text = String(*info, key, where);
    if (!text) continue;
    if (text->size() > kVersionTextLimit)
      Refuse(codes::kManifestText, where, std::string(key) + " is longer than 256 bytes");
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

}  // namespace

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
    RefuseUnknownKeys(
        *table,
        {"pack_mode", "admin_check", "version", "title", "options_caption", "options_heading", "done_text", "fail_text",
         "update_done_text", "update_fail_text", "picture", "icon", "version_info", "block_size"},
        where);
  });
  findings.Check(node, [&] {
    if (const std::string* mode = String(*table, "pack_mode", where)) {
      if (*mode == "bzip2")
        m.packMode = setup::package::kPackModeBzip2;
      else if (*mode == "stored")
        m.packMode = 0;
      else if (*mode == "auto")
        m.packModeAuto = true;
      else
        Refuse(codes::kManifestValue, where, "pack_mode " + Quoted(*mode) + " is not one of bzip2, stored, auto",
               table->get("pack_mode"));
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
  if (!table->get("title"))
    findings.Warn(codes::kNoTitle, where, "no title; the welcome screen shows no product title", node);
  findings.Check(table->get("picture"), [&] {
    const std::string* picture = String(*table, "picture", where);
    if (!picture) return;
    const toml::node* at = table->get("picture");
    const fs::path path = Resolve(folder, *picture);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      Refuse(codes::kManifestMissingFile, where,
             "picture " + Quoted(*picture) + " not found (" + PathToUtf8(path) + ")", at);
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

}  // namespace setupkit::manifest_reading
