// The one builder of test setup files: a program image with a package
// appended, made from a short description of the package's header, files
// and setup items. Every test that needs a whole setup file makes it here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/package_writer.h"
#include "package/records.h"
#include "package/settings.h"

namespace setup::testing_support {

// One packed file and its setup item.
struct TestItem {
  std::string name;
  std::uint32_t kind = 1;
  std::string parameters = "/s";
  bool optional = false;
  bool defaultChecked = false;
  bool abortOnFailure = true;
  std::size_t padding = 0;     // bytes added to the file's contents
  bool damagedStream = false;  // packed as a bzip2 stream whose block CRC is wrong
  std::optional<std::string> caption;                // the check box text; none: the name
  std::optional<std::vector<std::uint8_t>> data;     // the file's bytes; none: "contents of <name>" and the padding
  std::optional<std::string> itemFile;               // the item's file name; none: the name
};

// A few bytes that start and end like a JPEG picture, for runs whose
// picture is never decoded (a quiet run shows no welcome screen).
inline const std::vector<std::uint8_t> kPlaceholderPicture = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};

// What the package holds.
struct TestPackage {
  std::vector<TestItem> items = {TestItem{.name = "tool.exe"}};
  std::uint32_t flags = 0;
  std::vector<std::uint8_t> picture;  // the welcome picture; empty: none
  std::string done = "All done", fail = "It failed";
  std::string updateDone = "Updated", updateFail = "Update failed";
  std::string title = "Quorvix 2";
  std::string optionsCaption, optionsHeading;
  std::uint16_t versionMajor = 2, versionMinor = 1, versionBuild = 7;
  std::vector<std::uint8_t> programImage;  // empty: 8000 bytes that are no PE image
  std::uint32_t packMode = 1;  // 1: each file one bzip2 stream; other values: stored
};

// A setup file: the program image and the package.
inline std::vector<std::uint8_t> MakeTestSetupFile(const TestPackage& spec,
                                                   const package::PackageSettings& settings =
                                                       package::BuiltInSettings()) {
  package::PackageContents contents;
  contents.header.PackMode = static_cast<std::int32_t>(spec.packMode);
  contents.header.Flags = spec.flags;
  contents.header.VersionMajor = spec.versionMajor;
  contents.header.VersionMinor = spec.versionMinor;
  contents.header.VersionBuild = spec.versionBuild;
  contents.header.Title.assign(spec.title);
  contents.header.OptionsCaption.assign(spec.optionsCaption);
  contents.header.OptionsHeading.assign(spec.optionsHeading);
  contents.header.DoneText.assign(spec.done);
  contents.header.FailText.assign(spec.fail);
  contents.header.UpdateDoneText.assign(spec.updateDone);
  contents.header.UpdateFailText.assign(spec.updateFail);
  for (const TestItem& item : spec.items) {
    package::FileToPack file;
    file.entry.Name.assign(item.name);
    if (item.data) {
      file.data = *item.data;
    } else {
      const std::string data = "contents of " + item.name + std::string(item.padding, '.');
      file.data.assign(data.begin(), data.end());
    }
    if (item.damagedStream) {
      file.compressed = package::Bzip2Compress(file.data);
      file.compressed[10] ^= 0xFF;  // "BZh9", the block magic, then the block's CRC
    }
    contents.files.push_back(file);
    package::SetupRecord record{};
    record.FileName.assign(item.itemFile.value_or(item.name));
    record.Parameters.assign(item.parameters);
    record.Kind = item.kind;
    record.Optional = item.optional ? 1 : 0;
    record.DefaultChecked = item.defaultChecked ? 1 : 0;
    record.AbortOnFailure = item.abortOnFailure ? 1 : 0;
    record.Caption.assign(item.caption.value_or(item.name));
    contents.items.push_back(record);
  }
  if (!spec.picture.empty()) contents.picture = spec.picture;
  return package::WriteSetupFile(spec.programImage.empty() ? std::vector<std::uint8_t>(8000, 'M') : spec.programImage,
                                 contents, settings);
}

}  // namespace setup::testing_support
