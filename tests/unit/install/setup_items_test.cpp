// The setup-items runner: run order, selection, failures, the Haali
// splitter's installer, the Windows Installer command line and copy items.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/setup_items.h"
#include "install_support.h"
#include "platform/wide_text.h"
#include "system/companions.h"

namespace setup {
namespace {

using platform::Hive;
using testing_support::BoxInfo;
using testing_support::InstallOnFake;

constexpr wchar_t kHaaliKey[] = L"\\SOFTWARE\\HaaliMkx";
constexpr wchar_t kHaaliServerKey[] =
    L"\\SOFTWARE\\Classes\\CLSID\\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\\InprocServer32";
constexpr wchar_t kProductKey[] = L"\\Software\\Veltrane\\Quorvix";
constexpr wchar_t kInstallKey[] = L"\\Software\\Veltrane\\Quorvix\\Install";

struct Item {
  std::string fileName = {};
  std::uint32_t kind = 1;
  std::string parameters = {};
  std::uint32_t order = 0;
  bool optional = false;
  bool abortOnFailure = false;
};

// The runner's inputs on a fresh fake, with helpers for items and results.
struct ItemsEnv : InstallOnFake {
  // Runs `items` unpacked in the fake's temporary folder, on `os`; what
  // became of them is kept in `outcome`.
  bool RunSetupItems(platform::Platform& os) {
    const install::ItemsToRun what{items, selected, fake.files.tempPath, updateMode, installerLog, {}};
    BoxInfo told(os);
    outcome = install::RunSetupItems({os, log}, told, what, createdDataFolders);
    return outcome.completed;
  }
  bool RunSetupItems() { return RunSetupItems(fake.platform); }
  void Add(const Item& item) {
    package::SetupRecord record{};
    record.FileName.assign(item.fileName);
    record.Parameters.assign(item.parameters);
    record.Kind = item.kind;
    record.Order = item.order;
    record.Optional = item.optional ? 1 : 0;
    record.AbortOnFailure = item.abortOnFailure ? 1 : 0;
    items.push_back(record);
  }
  std::vector<std::wstring> CommandLines() const {
    std::vector<std::wstring> lines;
    for (const auto& launch : fake.processes.launches) lines.push_back(launch.commandLine);
    return lines;
  }
  // The command line kind 1 starts for an unpacked file, with no parameters.
  std::wstring Started(const std::wstring& name) const { return L"\"" + fake.files.tempPath + name + L"\" "; }
  std::optional<fake::FakeValue> StoredHaaliDir() const {
    return fake.registry.Get(Hive::LocalMachine, kProductKey, L"HaaliInstall_Dir");
  }
  void InstallHaali() {
    fake.registry.SetString(Hive::LocalMachine, kHaaliKey, L"Install_Dir", L"C:\\Haali");
    fake.registry.CreateKey(Hive::LocalMachine, kHaaliServerKey);
    fake.files.AddFile(L"C:\\Haali\\splitter.ax", "ax");
    fake.files.AddFile(L"C:\\Haali\\ts.dll", "dll");
  }

  std::vector<package::SetupRecord> items;
  std::array<bool, package::kMaxEntries> selected{};  // ticked optional items
  bool updateMode = false;                             // an update run
  bool installerLog = false;                           // the log switch
  install::ItemsOutcome outcome;
};

class SetupItemsTest : public ::testing::Test, public ItemsEnv {};

TEST(SetupItems, RunsInOrderOfOrderNumbersThenTablePosition) {
  const struct {
    std::vector<std::uint32_t> orders;
    std::vector<int> sequence;
  } cases[] = {
      {{2, 0, 2, 1}, {1, 3, 0, 2}},
      {{5}, {0}},
      {{7, 3, 3, 0, 7}, {3, 1, 2, 0, 4}},
  };
  for (const auto& c : cases) {
    ItemsEnv env;
    for (std::size_t i = 0; i < c.orders.size(); ++i) {
      env.Add({.fileName = "item" + std::to_string(i) + ".exe", .order = c.orders[i]});
    }
    EXPECT_TRUE(env.RunSetupItems());
    std::vector<std::wstring> expected;
    for (int i : c.sequence) expected.push_back(env.Started(L"item" + std::to_wstring(i) + L".exe"));
    EXPECT_EQ(env.CommandLines(), expected);
  }
}

// Windows Installer's 3010 (restart needed) and 1641 (restart started)
// mean installed; for programs of kind 1 they are failures like any other.
TEST(SetupItems, WindowsInstallerRestartCodesCountAsSuccess) {
  const struct {
    std::uint32_t kind;
    std::uint32_t exitCode;
    bool abortOnFailure;
    bool result;
    bool restartNeeded;
  } cases[] = {
      {2, 0, true, true, false},     {2, 3010, true, true, true},   {2, 1641, true, true, true},
      {2, 3010, false, true, true},  {2, 1641, false, true, true},  {2, 1603, true, false, false},
      {2, 1602, false, true, false}, {2, 3011, true, false, false}, {1, 3010, true, false, false},
      {1, 1641, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " exit " << c.exitCode << " abort "
                                    << c.abortOnFailure);
    ItemsEnv env;
    env.Add({.fileName = "first.bin", .kind = c.kind, .abortOnFailure = c.abortOnFailure});
    env.Add({.fileName = "second.exe", .order = 1});
    env.fake.processes.ExitWith(L"first.bin", c.exitCode);
    EXPECT_EQ(env.RunSetupItems(), c.result);
    EXPECT_EQ(env.outcome.restartNeeded, c.restartNeeded);
    EXPECT_EQ(env.fake.processes.launches.size(), c.result ? 2u : 1u);
  }
}

TEST_F(SetupItemsTest, OptionalItemsRunOnlyWhenTicked) {
  Add({.fileName = "unticked.exe", .optional = true, .abortOnFailure = true});
  Add({.fileName = "ticked.exe", .optional = true});
  Add({.fileName = "always.exe"});
  selected[1] = true;
  fake.processes.ExitWith(L"unticked.exe", 1);

  EXPECT_TRUE(RunSetupItems());
  EXPECT_EQ(CommandLines(), (std::vector<std::wstring>{Started(L"ticked.exe"), Started(L"always.exe")}));
  EXPECT_EQ(fake.processes.launches[0].showWindow, 0);
}

TEST(SetupItems, FailureStopsTheRunOnlyWithAbortOnFailure) {
  const struct {
    std::uint32_t kind;
    bool abortOnFailure;
    bool startFails;  // else the program exits with 1
    bool result;
  } cases[] = {
      {1, false, false, true}, {1, true, false, false}, {2, false, false, true},
      {2, true, false, false}, {1, true, true, false},  {1, false, true, true},
  };
  for (const auto& c : cases) {
    ItemsEnv env;
    env.Add({.fileName = "first.bin", .kind = c.kind, .abortOnFailure = c.abortOnFailure});
    env.Add({.fileName = "second.exe", .order = 1});
    if (c.startFails) {
      env.fake.processes.FailToStart(L"first.bin");
    } else {
      env.fake.processes.ExitWith(L"first.bin", 1);
    }
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " abort " << c.abortOnFailure << " start fails "
                                    << c.startFails);
    EXPECT_EQ(env.RunSetupItems(), c.result);
    EXPECT_EQ(env.fake.processes.launches.size(), c.result ? 2u : 1u);
  }
}

TEST(SetupItems, SplitterInstallerIsSkippedWhenInstalledOrRefused) {
  for (const bool installed : {true, false}) {
    ItemsEnv env;
    env.Add({.fileName = "redist\\MatroskaSplitter.EXE", .parameters = "/S"});
    env.Add({.fileName = "after.exe", .order = 1});
    if (installed) {
      env.InstallHaali();
    } else {
      env.fake.registry.SetInteger(Hive::CurrentUser, kInstallKey, L"NoHaaliInstall", 1);
    }

    EXPECT_TRUE(env.RunSetupItems());
    EXPECT_EQ(env.CommandLines(), std::vector<std::wstring>{env.Started(L"after.exe")});
    EXPECT_FALSE(env.StoredHaaliDir());
    // The refusal is asked for even when the splitter is found.
    bool askedRefusal = false;
    for (const auto& open : env.fake.registry.opens) {
      askedRefusal |= fake::Lower(open.path) == fake::Lower(kInstallKey);
    }
    EXPECT_TRUE(askedRefusal);
  }
}

TEST_F(SetupItemsTest, SplitterInstallerRunsWhenItsTestsFail) {
  // Both tests raise: the registry answers nothing usable and the refusal
  // value is no number. Each error counts as "no".
  fake.machine.wow64 = platform::Wow64Answer::CallFailed;
  fake.registry.SetString(Hive::CurrentUser, kInstallKey, L"NoHaaliInstall", L"yes");
  ASSERT_ANY_THROW(system::HaaliSplitterInstalled(fake.platform));
  ASSERT_ANY_THROW(system::HaaliInstallSuppressed(fake.platform.registry));
  Add({.fileName = "matroskasplitter.exe"});

  EXPECT_TRUE(RunSetupItems());
  EXPECT_EQ(CommandLines(), std::vector<std::wstring>{Started(L"matroskasplitter.exe")});
}

TEST_F(SetupItemsTest, SplitterFolderIsRecordedAfterSuccess) {
  Add({.fileName = "matroskasplitter.exe", .parameters = "/S"});
  // The installer creates the splitter's key when it runs.
  fake.processes.ExitWith(L"matroskasplitter.exe", 0, [&] {
    fake.registry.SetString(Hive::LocalMachine, kHaaliKey, L"Install_Dir", L"C:\\Program Files\\Haali");
  });
  EXPECT_TRUE(RunSetupItems());
  EXPECT_EQ(CommandLines(), std::vector<std::wstring>{L"\"" + fake.files.tempPath + L"matroskasplitter.exe\" /S"});
  ASSERT_TRUE(StoredHaaliDir());
  EXPECT_EQ(StoredHaaliDir()->text, L"C:\\Program Files\\Haali");
}

TEST_F(SetupItemsTest, SplitterFolderIsNotRecordedAfterFailure) {
  fake.registry.SetString(Hive::LocalMachine, kHaaliKey, L"Install_Dir", L"C:\\Haali");
  Add({.fileName = "matroskasplitter.exe"});
  fake.processes.ExitWith(L"matroskasplitter.exe", 3);
  EXPECT_TRUE(RunSetupItems());
  EXPECT_FALSE(StoredHaaliDir());
}

TEST_F(SetupItemsTest, SplitterGetsNoSpecialHandlingAsAnMsiItem) {
  InstallHaali();
  Add({.fileName = "matroskasplitter.exe", .kind = 2});
  EXPECT_TRUE(RunSetupItems());
  ASSERT_EQ(fake.processes.launches.size(), 1u);
  EXPECT_FALSE(StoredHaaliDir());
}

TEST(SetupItems, MsiCommandLineFollowsUpdateModeAndLogSwitch) {
  const std::wstring msi = L"\"" + ItemsEnv().fake.files.tempPath + L"Quorvix.msi\"";
  const std::wstring update = L" /qb APPLICATIONFOLDER=\"D:\\Apps\\Quorvix\\\"";
  const std::wstring log = L" /L*V \"C:\\ProgramData\\Veltrane\\Quorvix\\install.log\"";
  const struct {
    bool updateMode, logSwitch, installDirRecorded;
    std::string parameters;
    std::wstring line;
  } cases[] = {
      {false, false, true, "ALLUSERS=1", L"msiexec /i " + msi + L" ALLUSERS=1"},
      {true, false, true, "ALLUSERS=1", L"msiexec /i " + msi + update + L" ALLUSERS=1"},
      {false, true, true, "ALLUSERS=1", L"msiexec /i " + msi + log + L" ALLUSERS=1"},
      {true, true, true, "", L"msiexec /i " + msi + update + log + L" "},
      {true, false, false, "", L"msiexec /i " + msi + L" /qb APPLICATIONFOLDER=\"\" "},
  };
  for (const auto& c : cases) {
    ItemsEnv env;
    env.Add({.fileName = "bin\\Quorvix.msi", .kind = 2, .parameters = c.parameters});
    env.updateMode = c.updateMode;
    env.installerLog = c.logSwitch;
    if (c.installDirRecorded) {
      env.fake.registry.SetString(Hive::LocalMachine, kProductKey, L"InstallDir", L"D:\\Apps\\Quorvix\\");
    }

    EXPECT_TRUE(env.RunSetupItems());
    ASSERT_EQ(env.fake.processes.launches.size(), 1u);
    EXPECT_EQ(env.fake.processes.launches[0].commandLine, c.line);
    // Windows Installer comes from the system folder, never from a search.
    EXPECT_EQ(env.fake.processes.launches[0].application, L"C:\\Windows\\system32\\msiexec.exe");
    // The log's folder exists before Windows Installer starts, only when asked for.
    EXPECT_EQ(env.fake.files.DirectoryExists(L"C:\\ProgramData\\Veltrane\\Quorvix"), c.logSwitch);
  }
}

TEST_F(SetupItemsTest, CopyItemsReplaceOrKeepTheTarget) {
  const std::wstring temp = fake.files.tempPath;
  fake.files.AddFile(temp + L"replace.dll", "new replace");
  fake.files.AddFile(temp + L"keep.dll", "new keep");
  fake.files.AddFile(temp + L"fresh.dll", "fresh");
  fake.files.AddFile(L"C:\\Windows\\system32\\replace.dll", "old replace");
  fake.files.AddFile(L"C:\\Windows\\system32\\keep.dll", "old keep");
  Add({.fileName = "replace.dll", .kind = 3, .parameters = "[SYSTEMFOLDER]"});
  Add({.fileName = "keep.dll", .kind = 4, .parameters = "[systemfolder]\\"});
  Add({.fileName = "missing.dll", .kind = 3, .parameters = "C:\\Elsewhere"});
  Add({.fileName = "fresh.dll", .kind = 4, .parameters = "[PROGRAMFILESFOLDER]\\Veltrane\\Quorvix\\Plugins"});

  EXPECT_TRUE(RunSetupItems());
  EXPECT_EQ(fake.files.ReadText(L"C:\\Windows\\system32\\replace.dll"), "new replace");
  EXPECT_EQ(fake.files.ReadText(L"C:\\Windows\\system32\\keep.dll"), "old keep");
  EXPECT_EQ(fake.files.ReadText(L"C:\\Program Files\\Veltrane\\Quorvix\\Plugins\\fresh.dll"), "fresh");
  EXPECT_TRUE(fake.processes.launches.empty());
}

// A file system whose copies raise instead of failing quietly.
class RaisingCopies : public fake::FakeFileSystem {
 public:
  using FakeFileSystem::FakeFileSystem;
  void CopyToNewFile(const std::wstring&, const std::wstring&) override { throw std::runtime_error("copy raised"); }
};

TEST_F(SetupItemsTest, ErrorWhileCopyingStopsTheRun) {
  RaisingCopies files(fake.events);
  files.AddDirectory(fake.files.tempPath);
  platform::Platform platform{fake.registry, files,        fake.processes, fake.machine,
                         fake.session,  fake.boxes, fake.windows};
  Add({.fileName = "a.dll", .kind = 4, .parameters = "C:\\Target"});
  Add({.fileName = "later.exe", .kind = 1, .parameters = "C:\\Target"});

  EXPECT_FALSE(RunSetupItems(platform));
  EXPECT_TRUE(fake.processes.launches.empty());
}

// A copy target that is no absolute path once expanded (a shell folder the
// system cannot report, or a relative text) writes nothing anywhere: the
// item fails, logged, and stops the run only with AbortOnFailure.
TEST(SetupItems, CopyTargetWithoutDriveOrShareWritesNothing) {
  struct Case {
    const char* parameters;
    bool programFilesKnown;
  };
  const Case cases[] = {
      {"[PROGRAMFILESFOLDER]\\Veltrane\\Quorvix", false},  // becomes "\Veltrane\Quorvix\"
      {"[programfilesfolder]", false},                       // becomes "\"
      {"%ProgramFiles%\\Quorvix", true},
      {"Quorvix", true},
      {"C:Quorvix", true},
      {"\\Quorvix", true},
  };
  for (const Case& c : cases) {
    for (const bool abort : {false, true}) {
      SCOPED_TRACE(std::string(c.parameters) + (abort ? ", abort on failure" : ""));
      ItemsEnv env;
      if (!c.programFilesKnown) env.fake.files.specialFolders.erase(0x26);
      env.fake.files.AddFile(env.fake.files.tempPath + L"readme.txt", "text");
      env.Add({.fileName = "readme.txt", .kind = 3, .parameters = c.parameters, .abortOnFailure = abort});
      env.Add({.fileName = "later.exe", .kind = 1, .abortOnFailure = abort});
      const auto before = env.fake.events.size();

      EXPECT_EQ(env.RunSetupItems(), !abort);
      for (std::size_t e = before; e < env.fake.events.size(); ++e) {
        EXPECT_FALSE(env.fake.events[e].starts_with(L"copy ") || env.fake.events[e].starts_with(L"mkdir "))
            << std::string(env.fake.events[e].begin(), env.fake.events[e].end());
      }
      EXPECT_EQ(env.fake.processes.launches.size(), abort ? 0u : 1u);
      const std::wstring logText = env.log.Text();
      EXPECT_NE(logText.find(L"\"readme.txt\", kind 3 (copy): not copied, the target folder"), std::wstring::npos)
          << platform::WideToUtf8(logText);
      EXPECT_NE(logText.find(L"is no absolute path"), std::wstring::npos) << platform::WideToUtf8(logText);
    }
  }
}

TEST_F(SetupItemsTest, OtherKindsDoNothing) {
  fake.files.AddFile(fake.files.tempPath + L"data.bin", "data");
  Add({.fileName = "data.bin", .kind = 0, .parameters = "C:\\Target"});
  Add({.fileName = "data.bin", .kind = 5, .parameters = "C:\\Target", .abortOnFailure = true});
  const auto eventsBefore = fake.events.size();

  EXPECT_TRUE(RunSetupItems());
  EXPECT_EQ(fake.events.size(), eventsBefore);
}

}  // namespace
}  // namespace setup
