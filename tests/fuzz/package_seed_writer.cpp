// Writes a seed corpus for package_reader_fuzzer into a folder: small valid
// setup files under the built-in settings (stored files, bzip2 files, with a
// picture) and the decompressed header data of each, laid out for a
// container at offset 512 as the fuzzer's sealing expects.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/bzip2_reader.h"
#include "package/container.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/trailer.h"
#include "seed_folder.h"

namespace {

using namespace setup::package;

PackageContents Contents(std::int32_t packMode, std::size_t files, bool picture) {
  PackageContents c;
  c.header.PackMode = packMode;
  c.header.VersionMajor = 1;
  c.header.Title.assign("Seed");
  c.header.DoneText.assign("Done");
  for (std::size_t i = 0; i < files; ++i) {
    FileToPack f;
    f.entry.Name.assign("file" + std::to_string(i) + ".bin");
    f.data.assign(100 + 50 * i, static_cast<std::uint8_t>('a' + i));
    c.files.push_back(f);
    SetupRecord r{};
    r.FileName.assign("file" + std::to_string(i) + ".bin");
    r.Caption.assign("Item");
    r.Kind = static_cast<std::uint32_t>(1 + i % 4);
    r.Optional = static_cast<std::uint8_t>(i % 2);
    c.items.push_back(r);
  }
  if (picture) c.picture.assign(200, 0xFF);
  return c;
}

// The decompressed header data of a setup file written by WriteSetupFile.
std::vector<std::uint8_t> HeaderDataOf(const std::vector<std::uint8_t>& file) {
  const auto& s = BuiltInSettings();
  const std::uint64_t end = FindPackageTrailer(file);
  std::uint32_t stored = 0;
  std::memcpy(&stored, file.data() + end - kTrailerSize, 4);
  const std::uint64_t size = UnmaskTrailerWord(stored, s);
  const auto container = std::span(file).subspan(end - kTrailerSize - size, size);
  std::vector<std::uint8_t> plain;
  if (!DecryptContainer(container, plain, s.containerKeyText, s.containerVector)) return {};
  return Bzip2DecompressAll(plain, kMaxHeaderData);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> corpus = setup::fuzzing::SeedFolder(argc, argv, "package_seed_writer");
  if (!corpus) return 2;
  const std::filesystem::path& folder = *corpus;
  // The header-data seeds come from the same contents with empty stored
  // files, so their container starts right behind the 512-byte image as in
  // the fuzzer's sealing.
  const std::vector<std::uint8_t> image(512, 0x90);
  struct Seed {
    const char* name;
    PackageContents contents;
  };
  std::vector<Seed> seeds = {
      {"stored", Contents(0, 2, false)},
      {"bzip2", Contents(kPackModeBzip2, 3, false)},
      {"picture", Contents(kPackModeBzip2, 1, true)},
  };
  for (auto& seed : seeds) {
    if (!setup::fuzzing::SaveSeed(folder / (std::string(seed.name) + ".setup"), WriteSetupFile(image, seed.contents, BuiltInSettings())))
      return 1;
    auto empty = seed.contents;
    for (auto& f : empty.files) f.data.clear();
    empty.header.PackMode = 0;
    if (!setup::fuzzing::SaveSeed(folder / (std::string(seed.name) + ".header"), HeaderDataOf(WriteSetupFile(image, empty, BuiltInSettings()))))
      return 1;
  }
  return 0;
}
