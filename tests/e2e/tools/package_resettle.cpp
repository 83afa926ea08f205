// Test tool: rewrites a setup file under other package format settings, the
// way a builder configured by another vendor would have written it.
//
//   package_resettle IN OUT [--mask HEX] [--rotation N] [--key TEXT] [--vector HEX16]
//                    [--flip-packed INDEX:OFFSET] [--rename INDEX:NAME]
//                    [--parameters INDEX:TEXT]
//
// The package is read with this build's settings; every setting not given
// keeps this build's value. Packed files keep their bzip2 streams as they
// are; --flip-packed inverts one byte of file INDEX's stream (a damaged
// stream inside a package whose checksum and container are sound);
// --rename gives file INDEX and its setup item the 8-bit name NAME as it
// stands (a forged package: the builder refuses names such as "..\x");
// --parameters stores TEXT (ANSI bytes) as item INDEX's parameters, which a
// builder would have refused (a package forged by hand).
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "package/bzip2_reader.h"
#include "package/package_reader.h"
#include "package/package_writer.h"

namespace {

using namespace setup::package;

std::vector<std::uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Fail(const std::string& message) {
  std::cerr << "package_resettle: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: package_resettle IN OUT [--mask HEX] [--rotation N] [--key TEXT] [--vector HEX16]");
  PackageSettings other = BuiltInSettings();
  std::size_t flipFile = SIZE_MAX, flipOffset = 0, renameFile = SIZE_MAX;
  std::string newName;
  std::vector<std::pair<std::size_t, std::string>> parameters;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--flip-packed" && value.find(':') != std::string::npos) {
      flipFile = std::stoul(value.substr(0, value.find(':')));
      flipOffset = std::stoul(value.substr(value.find(':') + 1));
    } else if (option == "--rename" && value.find(':') != std::string::npos && value.size() - value.find(':') <= 256) {
      renameFile = std::stoul(value.substr(0, value.find(':')));
      newName = value.substr(value.find(':') + 1);
    } else if (option == "--parameters" && value.find(':') != std::string::npos) {
      parameters.emplace_back(std::stoul(value.substr(0, value.find(':'))), value.substr(value.find(':') + 1));
    } else if (option == "--mask") {
      other.trailerMask = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    } else if (option == "--rotation") {
      other.trailerRotation = static_cast<unsigned>(std::stoul(value));
    } else if (option == "--key") {
      other.containerKeyText = value;
    } else if (option == "--vector" && value.size() == 16) {
      for (std::size_t b = 0; b < 8; ++b) {
        other.containerVector[b] = static_cast<std::uint8_t>(std::stoul(value.substr(2 * b, 2), nullptr, 16));
      }
    } else {
      return Fail("unknown option " + option);
    }
  }

  const std::vector<std::uint8_t> image = ReadAll(argv[1]);
  const LoadResult loaded = ReadPackage(image, BuiltInSettings());
  if (loaded.failure != LoadFailure::None) return Fail("cannot read " + std::string(argv[1]) + ": " + loaded.detail);
  const Package& package = loaded.package;

  PackageContents contents;
  contents.header = package.header;
  contents.items = package.items;
  for (const auto& [index, text] : parameters) {
    if (index >= contents.items.size() || text.size() > 255) return Fail("bad --parameters");
    ShortText<255>& field = contents.items[index].Parameters;
    field.length = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), field.text);
  }
  if (package.picture) contents.picture = *package.picture;
  std::size_t programEnd = static_cast<std::size_t>(package.containerStart);
  for (const TFilesEntry& entry : package.files) {
    const auto data = PackedFileData(image, entry);
    FileToPack file;
    file.entry = entry;
    if (package.header.PackMode == kPackModeBzip2) {
      file.compressed.assign(data.begin(), data.end());
      if (contents.files.size() == flipFile && flipOffset < file.compressed.size()) file.compressed[flipOffset] ^= 0xFF;
    } else {
      file.data.assign(data.begin(), data.end());
    }
    if (contents.files.size() == renameFile) {
      file.entry.Name.assign(newName);
      contents.items.at(renameFile).FileName = file.entry.Name;
    }
    contents.files.push_back(std::move(file));
    programEnd = std::min(programEnd, static_cast<std::size_t>(entry.Offset));
  }
  const std::span<const std::uint8_t> program(image.data(), programEnd);

  const std::vector<std::uint8_t> out = WriteSetupFile(program, contents, other);
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return file ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
