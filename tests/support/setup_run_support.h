// A whole run on the fake platform for the quiet-mode and log tests: a setup
// file made from a few item descriptions, the machine's folders, and the
// switches to start with.
#pragma once
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "install_support.h"
#include "package/package_writer.h"
#include "package/settings.h"

namespace setup::testing_support {

// One packed file and its setup item.
struct RunItem {
  std::string name;
  std::uint32_t kind = 1;
  std::string parameters = "/s";
  bool optional = false;
  bool defaultChecked = false;
  bool abortOnFailure = true;
  std::size_t padding = 0;  // bytes added to the file's contents
  bool damagedStream = false;  // packed as a bzip2 stream whose block CRC is wrong
};

// What the package holds.
struct RunPackage {
  std::vector<RunItem> items = {RunItem{.name = "tool.exe"}};
  std::uint32_t flags = 0;
  bool picture = false;
  std::string done = "All done", fail = "It failed";
  std::vector<std::uint8_t> programImage;  // empty: 8000 bytes that are no PE image
  std::uint32_t packMode = 1;  // 1: each file one bzip2 stream; other values: stored
};

// A setup file: the program image and the package.
inline std::vector<std::uint8_t> MakeRunSetupFile(const RunPackage& spec,
                                                  const package::PackageSettings& settings =
                                                      package::BuiltInSettings()) {
  package::PackageContents contents;
  contents.header.PackMode = spec.packMode;
  contents.header.Flags = spec.flags;
  contents.header.VersionMajor = 2;
  contents.header.VersionMinor = 1;
  contents.header.VersionBuild = 7;
  contents.header.Title.assign("Quorvix 2");
  contents.header.DoneText.assign(spec.done);
  contents.header.FailText.assign(spec.fail);
  contents.header.UpdateDoneText.assign("Updated");
  contents.header.UpdateFailText.assign("Update failed");
  for (const RunItem& item : spec.items) {
    package::FileToPack file;
    file.entry.Name.assign(item.name);
    const std::string data = "contents of " + item.name + std::string(item.padding, '.');
    file.data.assign(data.begin(), data.end());
    if (item.damagedStream) {
      file.compressed = package::Bzip2Compress(file.data);
      file.compressed[10] ^= 0xFF;  // "BZh9", the block magic, then the block's CRC
    }
    contents.files.push_back(file);
    package::SetupRecord record{};
    record.FileName.assign(item.name);
    record.Parameters.assign(item.parameters);
    record.Kind = item.kind;
    record.Optional = item.optional ? 1 : 0;
    record.DefaultChecked = item.defaultChecked ? 1 : 0;
    record.AbortOnFailure = item.abortOnFailure ? 1 : 0;
    record.Caption.assign(item.name);
    contents.items.push_back(record);
  }
  if (spec.picture) contents.picture = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
  return package::WriteSetupFile(spec.programImage.empty() ? std::vector<std::uint8_t>(8000, 'M') : spec.programImage,
                                 contents, settings);
}

// The fake machine of a run: the usual folders, a setup file, switches.
struct RunMachine {
  RunMachine() {
    UsePlainWindowsFolders(fake);
    fake.files.AddDirectory(L"C:\\ProgramData");
  }
  void Install(const RunPackage& spec) { fake.files.AddFile(fake.session.modulePath, MakeRunSetupFile(spec)); }
  void Arguments(const std::wstring& args) { fake.session.commandLine = L"\"C:\\Downloads\\setup.exe\" " + args; }
  // Anything a person would see: message boxes and windows.
  std::vector<std::wstring> SeenByAPerson() const {
    std::vector<std::wstring> seen;
    for (const std::wstring& e : fake.events) {
      if (e.starts_with(L"box ") || e.starts_with(L"window ")) seen.push_back(e);
    }
    return seen;
  }

  fake::FakePlatform fake;
};

}  // namespace setup::testing_support
