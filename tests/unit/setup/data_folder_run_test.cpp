// A whole run with the log switch and the folders the setup writes its own
// files into below the common application-data folder: what a refused
// folder means for the setup's log, Windows Installer's log and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_rig.h"
#include "setup/startup.h"

namespace setup {
namespace {

using testing_support::RunRig;
using testing_support::TestItem;

constexpr wchar_t kVendor[] = L"C:\\ProgramData\\Veltrane";
constexpr wchar_t kData[] = L"C:\\ProgramData\\Veltrane\\Quorvix";
constexpr wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

// How a folder level is found before the setup looks at it.
struct Level {
  const wchar_t* path;
  const wchar_t* owner = nullptr;  // nullptr: the administrators; L"": unreadable
  bool junction = false;
};

void Seed(fake::FakeFileSystem& files, const Level& level) {
  files.AddDirectory(level.path);
  if (level.owner != nullptr) files.owners[fake::Lower(level.path)] = level.owner;
  if (level.junction) files.reparsePoints.insert(fake::Lower(level.path));
}

// A whole run with the log switch: the setup's log, Windows Installer's log
// and a copy into the data folder, with the data folder sound or planted.
TEST(DataFolderRun, ARefusedFolderGetsNoLogAndNoCopy) {
  struct Case {
    const char* name;
    std::vector<Level> planted;
    int exitCode;
    bool written;
  };
  const std::vector<Case> cases = {
      {"fresh machine", {}, 0, true},
      {"junction inside a user's vendor folder", {{kVendor, kUser}, {kData, kUser, true}}, 1603, false},
      {"user's vendor folder", {{kVendor, kUser}}, 1603, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRig m;
    m.Install({.items = {TestItem{.name = "quorvix.msi", .kind = 2, .parameters = "/qn"},
                         TestItem{.name = "readme.txt", .kind = 3,
                                 .parameters = "[COMMONAPPDATAFOLDER]\\Veltrane\\Quorvix"},
                         TestItem{.name = "after.exe"}}});
    m.Arguments(L"/LOG /QUIET");
    for (const Level& level : c.planted) Seed(m.fake.files, level);

    EXPECT_EQ(RunSetup(m.fake.platform), c.exitCode);
    EXPECT_EQ(m.fake.files.FileExists(std::wstring(kData) + L"\\setup.log"), c.written);
    EXPECT_EQ(m.fake.files.FileExists(std::wstring(kData) + L"\\readme.txt"), c.written);
    // Windows Installer runs either way, with its log only in a sound folder;
    // the failed copy stops the run before the later item.
    ASSERT_EQ(m.fake.processes.launches.size(), c.written ? 2u : 1u);
    EXPECT_EQ(m.fake.processes.launches[0].commandLine.find(L"/L*V") != std::wstring::npos, c.written);
    if (c.written) {
      EXPECT_EQ(m.fake.files.accessLists.count(fake::Lower(kVendor)), 1u);
      EXPECT_EQ(m.fake.files.accessLists.count(fake::Lower(kData)), 1u);
    } else {
      EXPECT_TRUE(m.fake.files.FilesUnder(kVendor).empty());
    }
  }
}

}  // namespace
}  // namespace setup
