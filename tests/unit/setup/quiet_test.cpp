// Quiet mode from start-up to the exit code on the fake platform: no box
// and no window in any run, the exit code of each way a run ends (and the
// plain 0/1 of the same runs without the switch), the optional items'
// default choices, and the switch's combinations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run_rig.h"
#include "setup/startup.h"

namespace setup {
namespace {

using testing_support::TestItem;
using testing_support::RunRig;
using testing_support::TestPackage;

const TestItem kMsi{.name = "quorvix.msi", .kind = 2, .parameters = "/qn"};

struct QuietCase {
  const char* name;
  std::function<void(RunRig&)> prepare;
  int quietCode;  // with /QUIET
  int plainCode;  // the same run without it
};

TEST(QuietMode, ExitCodesAndNothingShown) {
  const auto install = [](TestPackage spec) { return [spec](RunRig& m) { m.Install(spec); }; };
  const std::vector<QuietCase> cases = {
      {"installed", install({}), 0, 0},
      {"installed, empty done text", install({.done = ""}), 0, 0},
      {"MSI asks for a restart",
       [](RunRig& m) {
         m.Install({.items = {kMsi}});
         m.fake.processes.ExitWith(L"quorvix.msi", 3010);
       },
       3010, 0},
      {"MSI started a restart",
       [](RunRig& m) {
         m.Install({.items = {kMsi, TestItem{.name = "tool.exe"}}});
         m.fake.processes.ExitWith(L"quorvix.msi", 1641);
       },
       3010, 0},
      {"restart asked, then a later item fails",
       [](RunRig& m) {
         m.Install({.items = {kMsi, TestItem{.name = "tool.exe"}}});
         m.fake.processes.ExitWith(L"quorvix.msi", 3010);
         m.fake.processes.ExitWith(L"tool.exe", 2);
       },
       1603, 0},
      {"administrator rights missing", install({.flags = 2}), 740, 0},
      {"item fails with AbortOnFailure",
       [](RunRig& m) {
         m.Install({});
         m.fake.processes.ExitWith(L"tool.exe", 5);
       },
       1603, 0},
      {"program cannot be started",
       [](RunRig& m) {
         m.Install({});
         m.fake.processes.FailToStart(L"tool.exe");
       },
       1603, 0},
      {"no package", [](RunRig& m) { m.fake.files.AddFile(m.fake.session.modulePath, std::string(8000, 'M')); },
       1620, 0},
      {"damaged package",
       [](RunRig& m) {
         auto file = testing_support::MakeTestSetupFile({});
         file[8000 + 20] ^= 0x01;
         m.fake.files.AddFile(m.fake.session.modulePath, file);
       },
       1620, 0},
      {"foreign package",
       [](RunRig& m) {
         package::PackageSettings other = package::BuiltInSettings();
         other.containerKeyText = "another vendor's key";
         m.fake.files.AddFile(m.fake.session.modulePath, testing_support::MakeTestSetupFile({}, other));
       },
       1620, 0},
      {"setup file cannot be read", [](RunRig&) {}, 1620, 0},
      {"unpacking fails",
       [](RunRig& m) {
         m.Install({});
         m.fake.files.failWriteAfter = 4;
       },
       1, 1},
      {"unsupported Windows",
       [](RunRig& m) {
         m.Install({});
         m.fake.machine.platformId = 1;
       },
       1, 0},
  };
  for (const QuietCase& c : cases) {
    for (const bool quiet : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (quiet ? " (quiet)" : " (plain)"));
      RunRig m;
      c.prepare(m);
      m.Arguments(quiet ? L"/quiet" : L"");
      const int code = RunSetup(m.fake.platform);
      EXPECT_EQ(code, quiet ? c.quietCode : c.plainCode);
      if (quiet) { EXPECT_EQ(m.SeenByAPerson(), std::vector<std::wstring>{}); }
      EXPECT_TRUE(m.fake.files.FilesUnder(m.fake.files.tempPath).empty() || code == 1);
    }
  }
}

// Quiet mode skips the welcome screen, the options dialog and the download
// offer; optional items run as their DefaultChecked says.
TEST(QuietMode, OptionalItemsTakeTheirDefaultsWithoutAnyWindow) {
  RunRig m;
  m.Install({.items = {TestItem{.name = "tool.exe"},
                       TestItem{.name = "ticked.exe", .optional = true, .defaultChecked = true},
                       TestItem{.name = "unticked.exe", .optional = true, .defaultChecked = false}},
             .picture = testing_support::kPlaceholderPicture});
  // A recorded language and a connection: the download offer would appear.
  m.fake.registry.SetString(platform::Hive::CurrentUser, L"\\Software\\Veltrane\\Quorvix\\Settings", L"Language", L"ENG");
  m.Arguments(L"/QUIET");

  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  EXPECT_EQ(m.SeenByAPerson(), std::vector<std::wstring>{});
  std::vector<std::wstring> started;
  for (const auto& launch : m.fake.processes.launches) started.push_back(launch.commandLine);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_NE(started[0].find(L"tool.exe"), std::wstring::npos);
  EXPECT_NE(started[1].find(L"ticked.exe"), std::wstring::npos);
  EXPECT_EQ(started[1].find(L"unticked.exe"), std::wstring::npos);
}

TEST(QuietMode, CombinesWithTheOtherSwitches) {
  struct Case {
    const wchar_t* arguments;
    bool update;  // the update pause and Windows Installer's basic interface
    int code;
  };
  for (const Case& c : {Case{L"/QUIET /UPDATE", true, 0}, Case{L"/update /Quiet /noadmin", true, 0},
                        Case{L"/NOADMIN /QUIET", false, 0}, Case{L"/QUIET", false, 740}}) {
    SCOPED_TRACE(testing::Message() << c.arguments);
    RunRig m;
    m.Install({.items = {kMsi}, .flags = 2});
    m.Arguments(c.arguments);
    EXPECT_EQ(RunSetup(m.fake.platform), c.code);
    EXPECT_EQ(m.SeenByAPerson(), std::vector<std::wstring>{});
    EXPECT_EQ(m.fake.session.sleeps, c.update ? std::vector<std::uint32_t>{1000} : std::vector<std::uint32_t>{});
    if (c.code == 0) {
      ASSERT_EQ(m.fake.processes.launches.size(), 1u);
      EXPECT_EQ(m.fake.processes.launches[0].commandLine.find(L" /qb APPLICATIONFOLDER=") != std::wstring::npos,
                c.update);
    }
  }
}

// A switch is matched as a whole, as the other switches are.
TEST(QuietMode, SwitchMatchesOnlyAsAWhole) {
  for (const wchar_t* arguments : {L"/QUIETLY", L"QUIET", L"-quiet", L"/QUIET="}) {
    SCOPED_TRACE(testing::Message() << arguments);
    RunRig m;
    m.Install({});
    m.Arguments(arguments);
    EXPECT_EQ(RunSetup(m.fake.platform), 0);
    EXPECT_EQ(m.fake.boxes.shown.size(), 1u);  // the done text
  }
}

}  // namespace
}  // namespace setup
