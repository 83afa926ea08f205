// Shared helpers of the setupkit tests: a temporary folder, a fake setup
// stub and small file helpers.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jpeg_support.h"
#include "kit/core/kit_error.h"
#include "kit/manifest/manifest.h"

namespace setupkit::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "setupkit-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Diagnostics as the library's texts ("file:line:column: message" where the
// line is known), for comparing with the words a test expects.
inline std::vector<std::string> Texts(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> texts;
  for (const Diagnostic& d : diagnostics) texts.push_back(PlacedText(d));
  return texts;
}

// The coded problems of a manifest the reader refuses; none when it is
// accepted. Paths are taken from `folder`; the manifest is named m.toml.
inline std::vector<Diagnostic> ManifestRefusals(const std::string& manifest, const std::filesystem::path& folder) {
  try {
    ParseManifest(manifest, folder, "m.toml");
  } catch (const KitError& e) {
    return e.diagnostics();
  }
  return {};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The headers a file needs to count as a Windows program: "MZ", the new
// header's offset (0x80) and there "PE\0\0" with `machine`.
inline void MarkAsProgram(std::vector<std::uint8_t>& bytes, std::uint16_t machine = 0x014C) {
  if (bytes.size() < 0x86) bytes.resize(0x86);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x80;
  bytes[0x3D] = bytes[0x3E] = bytes[0x3F] = 0;
  bytes[0x80] = 'P';
  bytes[0x81] = 'E';
  bytes[0x82] = bytes[0x83] = 0;
  bytes[0x84] = static_cast<std::uint8_t>(machine);
  bytes[0x85] = static_cast<std::uint8_t>(machine >> 8);
}

// 4 KiB standing in for setup.exe: an x86 program's headers (a 32-bit
// optional header, whose checksum field every build writes, no sections, no
// symbol table and no data directories) and a fixed pattern.
inline std::vector<std::uint8_t> FakeStub() {
  std::vector<std::uint8_t> stub(4096);
  for (std::size_t i = 0; i < stub.size(); ++i) stub[i] = static_cast<std::uint8_t>(i * 7 + 3);
  MarkAsProgram(stub);
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) stub[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0x86, 0, 2);       // no sections
  put(0x8C, 0, 4);       // no symbol table
  put(0x90, 0, 4);
  put(0x94, 0xE0, 2);    // SizeOfOptionalHeader
  put(0x98, 0x10B, 2);   // the optional header's magic: a 32-bit program
  put(0x98 + 60, 0x200, 4);  // SizeOfHeaders
  put(0x98 + 92, 0, 4);  // no data directories
  return stub;
}

// A small file that counts as a Windows program, for "run" items; `tag`
// makes files differ.
inline std::vector<std::uint8_t> FakeProgram(std::string_view tag = "") {
  std::vector<std::uint8_t> bytes(0x86);
  MarkAsProgram(bytes);
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  return bytes;
}

// The eight bytes every Windows Installer package (a compound file) begins with, and `tag`.
inline std::vector<std::uint8_t> FakeMsi(std::string_view tag = "") {
  std::vector<std::uint8_t> bytes = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  return bytes;
}

// A small JPEG picture (32 x 16) that the setup can show.
inline std::vector<std::uint8_t> FakeJpeg() { return setup::testing::MakeJpeg(32, 16); }

// The names of the entries of a folder.
inline std::set<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace setupkit::testing
