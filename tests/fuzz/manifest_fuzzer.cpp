// libFuzzer target for setupkit's manifest reader: any bytes as manifest
// text give a KitError (the message the user sees) or a manifest within the
// package's limits, never a crash or another exception. Paths are resolved
// against a folder made once, holding the files the seeds name.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kit/core/kit_error.h"
#include "kit/manifest/manifest.h"
#include "package/records.h"

namespace {

namespace fs = std::filesystem;
namespace pkg = setup::package;

fs::path g_folder;

void Require(bool condition) {
  if (!condition) std::abort();
}

void RemoveFolder() {
  std::error_code ec;
  fs::remove_all(g_folder, ec);
}

void Write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

template <typename Text>
bool Fits(const std::string& bytes) {
  return bytes.size() <= Text::kCapacity;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "manifest-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  g_folder = pattern;
  std::atexit(RemoveFolder);
  Write(g_folder / "files/helper.cmd", "@echo off\r\n");
  Write(g_folder / "files/readme.txt", "readme\r\n");
  Write(g_folder / "files/settings.ini", "[settings]\r\n");
  Write(g_folder / "welcome.jpg", std::string("\xFF\xD8\xFF\xE0", 4));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const setupkit::Manifest m = setupkit::ParseManifest(text, g_folder, "fuzz.toml");
    Require(!m.items.empty() && m.items.size() <= static_cast<std::size_t>(pkg::kMaxEntries));
    Require(m.packMode == 0 || m.packMode == pkg::kPackModeBzip2);
    Require(Fits<decltype(pkg::PackageHeader::Title)>(m.title));
    Require(Fits<decltype(pkg::PackageHeader::OptionsCaption)>(m.optionsCaption));
    Require(Fits<decltype(pkg::PackageHeader::OptionsHeading)>(m.optionsHeading));
    Require(Fits<decltype(pkg::PackageHeader::DoneText)>(m.doneText));
    Require(Fits<decltype(pkg::PackageHeader::FailText)>(m.failText));
    Require(Fits<decltype(pkg::PackageHeader::UpdateDoneText)>(m.updateDoneText));
    Require(Fits<decltype(pkg::PackageHeader::UpdateFailText)>(m.updateFailText));
    for (const setupkit::ManifestItem& item : m.items) {
      Require(!item.name.empty() && Fits<decltype(pkg::SetupRecord::FileName)>(item.name));
      Require(item.name.find_first_of("\\/:") == std::string::npos);
      Require(Fits<decltype(pkg::SetupRecord::Parameters)>(item.parameters));
      Require(Fits<decltype(pkg::SetupRecord::Caption)>(item.caption));
      Require(item.kind <= 4);
    }
  } catch (const setupkit::KitError& e) {
    Require(e.what()[0] != '\0');
  }
  return 0;
}
