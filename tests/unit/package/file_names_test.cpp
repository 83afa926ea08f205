// The plain-file-name rule for the package's files: what it refuses in 8-bit
// and wide form, and that a package holding such a name is not read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "package/file_names.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/settings.h"

namespace setup::package {
namespace {

struct NameCase {
  std::string name;
  bool plain;
};

const std::vector<NameCase>& NameCases() {
  static const std::vector<NameCase> cases = {
      {"quorvix.msi", true},
      {"Setup Plugins.exe", true},
      {".hidden", true},
      {"a..b", true},
      {"CONSOLE.exe", true},
      {"COM10", true},
      {"LPT0.txt", true},
      {"con-tools.exe", true},
      {"", false},
      {".", false},
      {"..", false},
      {"..\\..\\x.exe", false},
      {"C:\\x.exe", false},
      {"C:x.exe", false},
      {"sub/x.exe", false},
      {"x.exe:stream", false},
      {"tab\there", false},
      {std::string("nul\0byte", 8), false},
      {"name.", false},
      {"name ", false},
      {"CON", false},
      {"con.txt", false},
      {"Aux.msi", false},
      {"NUL", false},
      {"prn.exe", false},
      {"COM1", false},
      {"com9.dll", false},
      {"LPT5.log", false},
      {"CON .txt", false},
      {"COM\xB9", false},  // superscript one, as Windows-1252 holds it
      {"conin$", false},
      {"CONOUT$.x", false},
  };
  return cases;
}

TEST(PackageFileNames, PlainNamesOnly) {
  for (const NameCase& c : NameCases()) {
    EXPECT_EQ(FileNameFault(c.name) == nullptr, c.plain) << "\"" << c.name << "\"";
    std::wstring wide;
    for (unsigned char ch : c.name) wide.push_back(static_cast<wchar_t>(ch));  // Windows-1252 below 0x80, and 0xB9
    EXPECT_EQ(FileNameFault(wide) == nullptr, c.plain) << "wide \"" << c.name << "\"";
  }
}

// A forged package (the builder never writes such names) is refused as a
// whole: the reader names the file and the fault.
TEST(PackageFileNames, PackageWithAnEscapingNameIsNotRead) {
  for (const std::string name : {"..\\..\\evil.exe", "C:\\Windows\\evil.exe", "..", "AUX.exe", "trail."}) {
    PackageContents contents;
    contents.header.PackMode = 0;
    for (const std::string& fileName : {std::string("good.exe"), name}) {
      FileToPack file;
      file.entry.Name.assign(fileName);
      file.data = {1, 2, 3};
      contents.files.push_back(file);
      SetupRecord item{};
      item.FileName = file.entry.Name;
      item.Kind = 1;
      contents.items.push_back(item);
    }
    const auto image = WriteSetupFile(std::vector<std::uint8_t>(4096, 'M'), contents, BuiltInSettings());
    const LoadResult r = ReadPackage(image, BuiltInSettings());
    EXPECT_EQ(r.failure, LoadFailure::General) << name;
    EXPECT_NE(r.detail.find("the name of file 1 is not a plain file name"), std::string::npos) << r.detail;
    EXPECT_TRUE(r.package.files.empty()) << name;
  }
}

}  // namespace
}  // namespace setup::package
