// A whole run with the log switch and the folders the setup writes its own
// files into below the common application-data folder: what a refused
// folder means for the setup's log, Windows Installer's log and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_support.h"
#include "run_rig.h"
#include "setup/startup.h"

namespace setup {
namespace {

using namespace testing_support;

// A whole run with the log switch: the setup's log, Windows Installer's log
// and a copy into the data folder, with the data folder sound or planted.
TEST(DataFolderRun, ARefusedFolderGetsNoLogAndNoCopy) {
  struct Case {
    const char* name;
    std::vector<FolderLevel> planted;
    int exitCode;
    bool written;
  };
  const std::vector<Case> cases = {
      {"fresh machine", {}, 0, true},
      {"junction inside a user's vendor folder", {{kVendorDataFolder, kUserSid}, {kProductDataFolder, kUserSid, true}}, 1603, false},
      {"user's vendor folder", {{kVendorDataFolder, kUserSid}}, 1603, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRig m;
    m.Install({.items = {TestItem{.name = "quorvix.msi", .kind = 2, .parameters = "/qn"},
                         TestItem{.name = "readme.txt", .kind = 3,
                                 .parameters = "[COMMONAPPDATAFOLDER]\\Veltrane\\Quorvix"},
                         TestItem{.name = "after.exe"}}});
    m.Arguments(L"/LOG /QUIET");
    for (const FolderLevel& level : c.planted) Seed(m.fake.files, level);

    EXPECT_EQ(RunSetup(m.fake.platform), c.exitCode);
    EXPECT_EQ(m.fake.files.FileExists(std::wstring(kProductDataFolder) + L"\\setup.log"), c.written);
    EXPECT_EQ(m.fake.files.FileExists(std::wstring(kProductDataFolder) + L"\\readme.txt"), c.written);
    // Windows Installer runs either way, with its log only in a sound folder;
    // the failed copy stops the run before the later item.
    ASSERT_EQ(m.fake.processes.launches.size(), c.written ? 2u : 1u);
    EXPECT_EQ(m.fake.processes.launches[0].commandLine.find(L"/L*V") != std::wstring::npos, c.written);
    if (c.written) {
      EXPECT_EQ(m.fake.files.accessLists.count(fake::Lower(kVendorDataFolder)), 1u);
      EXPECT_EQ(m.fake.files.accessLists.count(fake::Lower(kProductDataFolder)), 1u);
    } else {
      EXPECT_TRUE(m.fake.files.FilesUnder(kVendorDataFolder).empty());
    }
  }
}

}  // namespace
}  // namespace setup
