// Writes a seed corpus for manifest_fuzzer into a folder: manifests using
// every key of the [package] table and of [[item]], with the files that
// manifest_fuzzer's folder holds, and a few that the reader refuses.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include "seed_folder.h"

namespace {

constexpr const char* kFull = R"toml(# A package with every key.
[package]
pack_mode = "bzip2"
admin_check = true
version = "1.4.2"
title = "Quorvix Sample Setup"
options_caption = "Install options"
options_heading = "Choose extras"
done_text = "Setup finished."
fail_text = "Setup was not completed."
update_done_text = "Update finished."
update_fail_text = "Update was not completed."
picture = "welcome.jpg"

[[item]]
source = "files/helper.cmd"
kind = "run"
parameters = "/quiet"
abort_on_failure = true
order = 0

[[item]]
source = "files/readme.txt"
name = "Liesmich.txt"
kind = "copy"
parameters = "%ProgramFiles%\\Quorvix"
optional = true
default_checked = true
caption = "Copy the README (Café edition)"
order = 1

[[item]]
source = "files/settings.ini"
kind = "copy-keep"
parameters = "%AppData%\\Quorvix"
optional = true
caption = "Keep existing settings – €"
order = 2147483647
)toml";

constexpr const char* kSmall = R"toml([[item]]
source = "files/readme.txt"
kind = "none"
)toml";

constexpr const char* kStoredAuto = R"toml([package]
pack_mode = "auto"
version = "0.9"

[[item]]
source = "files/helper.cmd"
kind = "msi"

[[item]]
source = "files/helper.cmd"
name = "HELPER.CMD"
kind = "run"
)toml";

constexpr const char* kInline = R"toml(package = { pack_mode = "stored", title = "Inline" }
item = [ { source = "files/readme.txt", kind = "copy", parameters = "%AppData%" } ]
)toml";

constexpr const char* kRefused = R"toml([package]
version = "1.2.3.4"
colour = "red"

[[item]]
source = "files/nothing.txt"
name = "../x"
kind = "launch"
order = -1
)toml";

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> corpus = setup::fuzzing::SeedFolder(argc, argv, "manifest_seed_writer");
  if (!corpus) return 2;
  const std::filesystem::path& folder = *corpus;
  const std::pair<const char*, const char*> seeds[] = {
      {"full", kFull}, {"small", kSmall}, {"stored-auto", kStoredAuto}, {"inline", kInline}, {"refused", kRefused},
  };
  for (const auto& [name, text] : seeds) {
    if (!setup::fuzzing::SaveSeed(folder / (std::string(name) + ".toml"), std::string_view(text))) return 1;
  }
  return 0;
}
