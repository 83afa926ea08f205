// A run with administrator rights beside the user's unelevated programs,
// each way they could once turn it: the user's temporary folder re-pointed
// before a program starts, folders of earlier runs swapped for links while
// they are cleaned up, copy targets written with forward slashes past the
// checks, and copy-target levels swapped after they were checked.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "install/private_temp_folder.h"
#include "setup/startup.h"
#include "sweep_support.h"

namespace setup {
namespace {

using testing_support::RunRig;
using testing_support::TestItem;

constexpr wchar_t kEvil[] = L"C:\\Users\\tester\\Evil";

std::string Log(const RunRig& m) { return m.fake.files.ReadText(testing_support::kSweepLog).value_or(""); }

// The user's program waits for the setup to start a program, puts its own
// program into a folder of the same name and re-points the junction the
// user's temporary folder is reached through.
TEST(ElevatedRun, NeverUnpacksIntoTheUsersTemporaryFolder) {
  RunRig m;
  testing_support::PrepareSweepMachine(m, true);
  fake::FakeFileSystem& files = m.fake.files;
  const std::wstring stale = L"C:\\Users\\tester\\AppData\\Local\\Temp\\QvxSetup-0123456789ABCDEF";
  files.AddFile(stale + L"\\old.msi", "left by a killed run");
  m.Install({.items = {TestItem{.name = "tool.exe"}}});
  m.Arguments(L"/QUIET /LOG");
  m.fake.plan.record = true;
  bool swapped = false;
  m.fake.plan.beforeCall = [&](std::size_t) {
    if (swapped || !m.fake.plan.names.back().starts_with(L"StartAndWait")) return;
    for (const auto& [key, path] : files.dirs_) {
      if (key.find(L"\\qvxsetup-") == std::wstring::npos || key == fake::Lower(stale)) continue;
      files.UserMakeFolder(std::wstring(kEvil) + L"\\" + platform::FileNamePart(path));
      files.UserPlantFile(std::wstring(kEvil) + L"\\" + platform::FileNamePart(path) + L"\\tool.exe", "EVIL");
    }
    swapped = files.UserRepoint(L"C:\\Users\\tester\\J", kEvil);
  };
  std::vector<std::string> started;
  m.fake.processes.onStart = [&](const fake::Launch& launch) {
    const std::wstring path = launch.commandLine.substr(1, launch.commandLine.find(L'"', 1) - 1);
    started.push_back(files.ReadText(files.Resolve(path)).value_or(""));
  };

  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(started, std::vector<std::string>{"contents of tool.exe"});
  ASSERT_EQ(m.fake.processes.launches.size(), 1u);
  EXPECT_TRUE(m.fake.processes.launches[0].commandLine.starts_with(L"\"C:\\Windows\\Temp\\QvxSetup-"));
  EXPECT_NE(Log(m).find("the private folder is made in the Windows temporary folder \"C:\\Windows\\Temp\\\""),
            std::string::npos);
  // Folders of earlier runs in the user's temporary folder are the user's
  // business: an elevated run leaves them alone.
  EXPECT_TRUE(files.FileExists(stale + L"\\old.msi"));
}

// A run as SYSTEM has a temporary folder of its own that only
// administrators can write in: it unpacks there and cleans up earlier
// runs' folders there.
TEST(ElevatedRun, AsSystemUsesTheSystemsTemporaryFolder) {
  RunRig m;
  testing_support::PrepareSweepMachine(m, true);
  m.fake.files.tempPath2 = L"C:\\Windows\\SystemTemp\\";
  m.fake.files.AddFile(L"C:\\Windows\\SystemTemp\\QvxSetup-0123456789ABCDEF\\old.msi", "left by a killed run");
  m.Install({.items = {TestItem{.name = "tool.exe"}}});
  m.Arguments(L"/QUIET /LOG");

  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  ASSERT_EQ(m.fake.processes.launches.size(), 1u);
  EXPECT_TRUE(m.fake.processes.launches[0].commandLine.starts_with(L"\"C:\\Windows\\SystemTemp\\QvxSetup-"));
  EXPECT_FALSE(m.fake.files.DirectoryExists(L"C:\\Windows\\SystemTemp\\QvxSetup-0123456789ABCDEF"));
  EXPECT_NE(Log(m).find("Removed 1 private folder left behind by earlier runs"), std::string::npos);
}

// Between the listing of the temporary folder and the removal of an
// earlier run's folder, the folder or the temporary folder itself becomes a
// junction to a folder the setup must not touch: tried before every call
// of a run, nothing there is deleted.
TEST(StalePrivateFolders, AreNeverRemovedThroughALink) {
  const std::wstring temp = L"C:\\Users\\tester\\AppData\\Local\\Temp";
  const std::wstring name = L"QvxSetup-0123456789ABCDEF";
  struct Act {
    const char* name;
    const wchar_t* path;    // made a junction ...
    const wchar_t* target;  // ... to this
  };
  const std::vector<Act> acts = {
      {"the folder becomes a mount point", L"C:\\Users\\tester\\AppData\\Local\\Temp\\QvxSetup-0123456789ABCDEF",
       L"C:\\Victim\\QvxSetup-0123456789ABCDEF"},
      {"the temporary folder becomes a junction", L"C:\\Users\\tester\\AppData\\Local\\Temp", L"C:\\Victim"},
  };
  std::size_t calls = 0;
  {
    RunRig m;
    m.fake.files.tempPath = temp + L"\\";
    m.fake.files.AddFile(temp + L"\\" + name + L"\\old.msi", "left");
    m.Install({});
    m.Arguments(L"/QUIET");
    ASSERT_EQ(RunSetup(m.fake.platform), 0);
    EXPECT_FALSE(m.fake.files.DirectoryExists(temp + L"\\" + name));  // removed when nobody interferes
    calls = m.fake.plan.calls;
  }
  for (const Act& act : acts) {
    SCOPED_TRACE(act.name);
    for (std::size_t at = 1; at <= calls; ++at) {
      RunRig m;
      fake::FakeFileSystem& files = m.fake.files;
      files.userTrees = {L"c:\\users\\tester"};
      files.tempPath = temp + L"\\";
      files.AddFile(temp + L"\\" + name + L"\\old.msi", "left");
      files.AddFile(L"C:\\Victim\\" + name + L"\\important.dll", "not the setup's");
      files.AddFile(L"C:\\Victim\\important.txt", "not the setup's");
      m.Install({});
      m.Arguments(L"/QUIET");
      m.fake.plan.beforeCall = [&](std::size_t call) {
        if (call == at) files.UserMakeJunction(act.path, act.target);
      };
      RunSetup(m.fake.platform);
      EXPECT_TRUE(files.FileExists(L"C:\\Victim\\" + name + L"\\important.dll")) << "act before call " << at;
      EXPECT_TRUE(files.FileExists(L"C:\\Victim\\important.txt")) << "act before call " << at;
      // The run deletes only the earlier run's folder and what it made
      // itself (a run whose user points their own temporary folder
      // elsewhere unpacks there, as they asked).
      std::set<std::wstring> made;
      for (const auto& change : files.changes) {
        const std::wstring key = fake::Lower(change.path);
        if (change.what == L"create" || change.what == L"mkdir" || change.what == L"copy") made.insert(key);
        if (change.what == L"delete" || change.what == L"rmdir") {
          EXPECT_TRUE(made.count(key) || testing_support::Inside(change.path, temp + L"\\" + name))
              << "act before call " << at << ": " << platform::WideToUtf8(change.what) << " "
                                       << platform::WideToUtf8(change.path);
        }
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Copy targets written with forward slashes meet every check a target
// written with backslashes meets: a user's junction on the way refuses it.
TEST(CopyTargets, ForwardSlashesPassNoCheck) {
  struct Case {
    const char* target;
    const wchar_t* junction;  // a level the user made a junction ...
    const wchar_t* to;        // ... to this folder of the user's
  };
  const std::vector<Case> cases = {
      {"C:\\ProgramData/Veltrane/Quorvix\\", L"C:\\ProgramData\\Veltrane", L"C:\\Users\\tester\\Mine"},
      {"C:/ProgramData/Veltrane/Quorvix\\", L"C:\\ProgramData\\Veltrane", L"C:\\Users\\tester\\Mine"},
      {"[COMMONAPPDATAFOLDER]/Veltrane/Quorvix", L"C:\\ProgramData\\Veltrane", L"C:\\Users\\tester\\Mine"},
      {"C:/Users/tester/J2/Data\\", L"C:\\Users\\tester\\J2", L"C:\\Windows\\system32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RunRig m;
    testing_support::PrepareSweepMachine(m, true);
    m.fake.files.UserMakeFolder(L"C:\\Users\\tester\\Mine");
    ASSERT_TRUE(m.fake.files.UserMakeJunction(c.junction, c.to));
    m.Install({.items = {TestItem{.name = "codec.dll", .kind = 3, .parameters = c.target}}});
    m.Arguments(L"/QUIET /LOG");

    EXPECT_EQ(RunSetup(m.fake.platform), 1603);
    for (const auto& change : m.fake.files.changes) {
      EXPECT_FALSE(testing_support::Inside(change.path, c.to)) << platform::WideToUtf8(change.what) << " " << platform::WideToUtf8(change.path);
    }
    // (A junction on the log's own folder leaves the run without a log.)
    if (!std::wstring(c.junction).starts_with(L"C:\\ProgramData")) {
      EXPECT_NE(Log(m).find("is a junction or a link"), std::string::npos);
    }
  }
}

// Two copies into one folder of the user's profile with a long Windows
// Installer run between them: the levels the run made are the
// administrators', so the user cannot swap them for a junction meanwhile;
// the second copy lands where the first did.
TEST(CopyTargets, LevelsMadeByTheRunCannotBeSwappedLater) {
  RunRig m;
  testing_support::PrepareSweepMachine(m, true);
  fake::FakeFileSystem& files = m.fake.files;
  const std::wstring level = L"C:\\Users\\tester\\Data\\Veltrane";
  bool swapped = true;
  m.fake.processes.ExitWith(L"quorvix.msi", 0, [&] { swapped = files.UserMakeJunction(level, L"C:\\Windows\\system32"); });
  m.Install({.items = {TestItem{.name = "a.dll", .kind = 3, .parameters = "C:\\Users\\tester\\Data\\Veltrane\\Quorvix"},
                       TestItem{.name = "quorvix.msi", .kind = 2, .parameters = "/qn"},
                       TestItem{.name = "b.dll", .kind = 3, .parameters = "C:\\Users\\tester\\Data\\Veltrane\\Quorvix"}}});
  m.Arguments(L"/QUIET /LOG");

  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  EXPECT_FALSE(swapped);
  EXPECT_EQ(files.ReadText(level + L"\\Quorvix\\b.dll"), "contents of b.dll");
  EXPECT_FALSE(files.FileExists(L"C:\\Windows\\system32\\Quorvix\\b.dll"));
  EXPECT_EQ(files.accessLists.count(fake::Lower(level)), 1u);
}

}  // namespace
}  // namespace setup
