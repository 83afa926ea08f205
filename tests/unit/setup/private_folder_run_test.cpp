// Whole runs with the private unpack folder and the unpacked files against
// other programs of the machine: a refused folder, folders of earlier runs
// in the log, files held until the clean-up, nothing left behind by a
// failed run, and programs started through their short paths when the
// temporary folder is deep.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "install/private_temp_folder.h"
#include "run_rig.h"
#include "setup/startup.h"

namespace setup {
namespace {

using testing_support::kSetupLogPath;
using testing_support::RunRig;
using testing_support::TestItem;


TEST(PrivateFolderRun, ARefusedFolderEndsTheRunAsAFailedInstallation) {
  RunRig m;
  m.fake.machine.administratorsEnabled = true;
  m.fake.files.afterCreateWithAccess = [&](const std::wstring& path) {
    m.fake.files.reparsePoints.insert(fake::Lower(path));
  };
  m.Install({.items = {TestItem{.name = "tool.exe"}}});
  m.Arguments(L"/QUIET /LOG");

  EXPECT_EQ(RunSetup(m.fake.platform), 1603);
  EXPECT_TRUE(m.fake.processes.launches.empty());
  EXPECT_NE(m.fake.files.ReadText(kSetupLogPath).value_or("").find("refused, nothing is unpacked: it is a junction or a link"),
            std::string::npos);
}

TEST(PrivateFolderRun, TheLogSaysWhichFoldersOfEarlierRunsWentAway) {
  RunRig m;
  m.fake.files.AddFile(m.fake.files.tempPath + L"QvxSetup-0123456789ABCDEF\\Quorvix.msi", "left");
  m.Install({});
  m.Arguments(L"/QUIET /LOG");
  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  EXPECT_NE(m.fake.files.ReadText(kSetupLogPath).value_or("").find("Removed 1 private folder left behind by earlier runs"),
            std::string::npos);
}

// Another program of the user tries to change an unpacked file while an
// earlier item runs: the file is held and stays as it was unpacked.
TEST(UnpackedFilesRun, StayUnchangeableUntilTheirItemHasRun) {
  for (const std::uint32_t packMode : {0u, 1u}) {
    SCOPED_TRACE(packMode == 1 ? "packed" : "stored");
    RunRig m;
    m.Install({.items = {TestItem{.name = "first.exe"}, TestItem{.name = "second.exe"}}, .packMode = packMode});
    m.Arguments(L"/QUIET");
    std::wstring second;
    bool replaced = true;
    bool deleted = true;
    std::optional<std::string> seen;
    m.fake.processes.ExitWith(L"first.exe", 0, [&] {
      second = m.fake.files.FilesUnder(m.fake.files.tempPath).back();
      replaced = m.fake.files.WriteAsOtherProgram(second, "planted");
      deleted = m.fake.files.DeleteFile(second);
    });
    m.fake.processes.ExitWith(L"second.exe", 0, [&] { seen = m.fake.files.ReadText(second); });

    EXPECT_EQ(RunSetup(m.fake.platform), 0);
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(seen, "contents of second.exe");
    EXPECT_TRUE(m.fake.files.FilesUnder(m.fake.files.tempPath).empty());
  }
}

// Between a file's writing and its holding another program opens it for
// writing: the run uses nothing of the package.
TEST(UnpackedFilesRun, AFileOpenedForWritingBeforeItIsHeldStopsTheRun) {
  for (const std::uint32_t packMode : {0u, 1u}) {
    SCOPED_TRACE(packMode == 1 ? "packed" : "stored");
    RunRig m;
    m.Install({.items = {TestItem{.name = "first.exe"}, TestItem{.name = "second.exe"}}, .packMode = packMode});
    m.Arguments(L"/QUIET /LOG");
    m.fake.files.openedForWritingElsewhere = [](const std::wstring& path) { return path.ends_with(L"\\second.exe"); };

    EXPECT_EQ(RunSetup(m.fake.platform), 1603);
    EXPECT_TRUE(m.fake.processes.launches.empty());
    EXPECT_TRUE(m.fake.files.FilesUnder(m.fake.files.tempPath).empty());
    EXPECT_NE(m.fake.files.ReadText(kSetupLogPath).value_or("").find("second.exe\" could not be held unchanged"),
              std::string::npos);
  }
}

// A damaged packed file ends the run with the error box, and the files
// unpacked so far and the private folder go with it.
TEST(UnpackedFilesRun, AFailedRunLeavesNothingInTheTemporaryFolder) {
  RunRig m;
  m.Install({.items = {TestItem{.name = "good.txt", .kind = 0},
                       TestItem{.name = "data.bin", .kind = 0, .padding = 5000, .damagedStream = true}}});
  m.Arguments(L"/LOG");
  const std::wstring temp = m.fake.files.tempPath;

  EXPECT_EQ(RunSetup(m.fake.platform), 1);
  EXPECT_EQ(m.SeenByAPerson().size(), 1u);  // the error box
  EXPECT_TRUE(m.fake.files.ListFolder(temp.substr(0, temp.size() - 1)).empty());
  EXPECT_NE(m.fake.files.ReadText(kSetupLogPath).value_or("").find("Unpacked files deleted after an error"),
            std::string::npos);
}

// A temporary folder so deep that the programs' paths pass what Windows
// starts: the private folder is made in the Windows temporary folder, and
// the log says so.
TEST(LongTemporaryFolder, TheWindowsTemporaryFolderIsUsedInstead) {
  RunRig m;
  const std::wstring deep = L"C:\\Users\\tester\\" + std::wstring(220, L'p') + L"\\Temp\\";
  m.fake.files.tempPath = deep;
  m.fake.files.AddDirectory(deep);
  m.fake.files.AddDirectory(L"C:\\Windows\\Temp");
  m.fake.machine.randomNumbers = {0xA1};
  m.Install({.items = {TestItem{.name = "tool.exe"}}});
  m.Arguments(L"/QUIET /LOG");

  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  ASSERT_EQ(m.fake.processes.launches.size(), 1u);
  EXPECT_EQ(m.fake.processes.launches[0].commandLine, L"\"C:\\Windows\\Temp\\QvxSetup-00000000000000A1\\tool.exe\" /s");
  EXPECT_NE(m.fake.files.ReadText(kSetupLogPath).value_or("").find("too long for the package's programs"), std::string::npos);
  EXPECT_FALSE(m.fake.files.DirectoryExists(L"C:\\Windows\\Temp\\QvxSetup-00000000000000A1"));
  // Every user may make folders there: this one lets in its owner only.
  EXPECT_EQ(m.fake.files.accessLists[L"c:\\windows\\temp\\qvxsetup-00000000000000a1"],
            install::kOwnerOnlyPrivateFolderAccess);
}

// Where the Windows temporary folder cannot be had either, programs and the
// installer package start through their short paths where the volume has
// them, and the log says which form was used.
TEST(LongTemporaryFolder, OtherwiseProgramsStartThroughTheirShortPaths) {
  RunRig m;
  m.fake.files.specialFolders.erase(0x24);  // the Windows folder cannot be reported
  const std::wstring deep = L"C:\\Users\\tester\\" + std::wstring(220, L'p') + L"\\Temp\\";
  m.fake.files.tempPath = deep;
  m.fake.files.AddDirectory(deep);
  m.fake.machine.randomNumbers = {0xA1};
  const std::wstring folder = deep + L"QvxSetup-00000000000000A1\\";
  m.fake.files.shortPaths[fake::Lower(folder + L"tool.exe")] = L"C:\\Users\\tester\\PPPPPP~1\\Temp\\QVXSET~1\\tool.exe";
  m.fake.files.shortPaths[fake::Lower(folder + L"quorvix.msi")] = L"C:\\Users\\tester\\PPPPPP~1\\Temp\\QVXSET~1\\quorvix.msi";
  m.Install({.items = {TestItem{.name = "tool.exe"}, TestItem{.name = "quorvix.msi", .kind = 2, .parameters = "/qn"},
                       TestItem{.name = "other.exe"}}});
  m.Arguments(L"/QUIET /LOG");

  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  ASSERT_EQ(m.fake.processes.launches.size(), 3u);
  EXPECT_EQ(m.fake.processes.launches[0].commandLine, L"\"C:\\Users\\tester\\PPPPPP~1\\Temp\\QVXSET~1\\tool.exe\" /s");
  EXPECT_NE(m.fake.processes.launches[1].commandLine.find(L"/i \"C:\\Users\\tester\\PPPPPP~1\\Temp\\QVXSET~1\\quorvix.msi\""),
            std::wstring::npos);
  // No short form: the long path, as before.
  EXPECT_EQ(m.fake.processes.launches[2].commandLine, L"\"" + folder + L"other.exe\" /s");
  const std::string log = m.fake.files.ReadText(kSetupLogPath).value_or("");
  EXPECT_NE(log.find("its short form"), std::string::npos);
  EXPECT_NE(log.find("has no short form; it is used as it is"), std::string::npos);
}

}  // namespace
}  // namespace setup
