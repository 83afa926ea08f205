// The checks an elevated run makes through held handles behind the access
// lists: the private folder before each item, each unpacked file when it is
// held, a copy target before it is written. The access lists keep the
// user's programs out of those places, so the whole-run sweeps never reach
// these checks; here each one meets the change it is there for (a junction
// or a mount point only an administrator's program could make) on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "install/data_folders.h"
#include "install/private_temp_folder.h"
#include "install/unpack.h"
#include "install/unpacked_file_changed.h"

namespace setup::install {
namespace {

// The log lines a check writes.
class LinesLog : public platform::StepLog {
 public:
  void Write(std::wstring_view text) override { lines.emplace_back(text); }
  std::vector<std::wstring> lines;
};

class InnerChecks : public ::testing::Test {
 protected:
  fake::FakePlatform fake;
  LinesLog log;
  InstallContext run{fake.platform, log};
};

TEST_F(InnerChecks, APrivateFolderTurnedIntoAMountPointIsNoLongerUsed) {
  const std::wstring folder = L"C:\\Windows\\Temp\\QvxSetup-00000000000000A1";
  fake.files.AddDirectory(folder);
  PrivateFolder made{folder, fake.files.HoldFolder(folder, false), true};
  ASSERT_TRUE(PrivateFolderInPlace(run, made));

  fake.files.reparsePoints.insert(fake::Lower(folder));
  EXPECT_FALSE(PrivateFolderInPlace(run, made));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(L"no longer usable"), std::wstring::npos);

  // A folder that needs no check (an unelevated run's) is not asked.
  made.checked = false;
  EXPECT_TRUE(PrivateFolderInPlace(run, made));
}

TEST_F(InnerChecks, AnUnpackedFileThatLiesElsewhereThanWrittenIsNotHeld) {
  fake.files.AddDirectory(L"C:\\Elsewhere");
  fake.files.AddJunction(L"C:\\Windows\\Temp\\QvxSetup-00000000000000A1", L"C:\\Elsewhere");
  const std::wstring path = L"C:\\Windows\\Temp\\QvxSetup-00000000000000A1\\tool.exe";

  HeldFiles held;
  EXPECT_THROW(HoldUnpackedFile(held, path, fake.files.CreateFile(path), true), UnpackedFileChanged);
  EXPECT_TRUE(held.empty());
  // Without the check (an unelevated run's own folder) it is held.
  HoldUnpackedFile(held, path, fake.files.CreateFile(path), false);
  EXPECT_EQ(held.size(), 1u);
  EXPECT_TRUE(fake.files.FileExists(L"C:\\Elsewhere\\tool.exe"));
}

TEST_F(InnerChecks, ACopyTargetReachedThroughAJunctionIsNotHeld) {
  fake.files.AddDirectory(L"C:\\Elsewhere");
  fake.files.AddDirectory(L"C:\\ProgramData\\Veltrane");
  fake.files.AddJunction(L"C:\\ProgramData\\Veltrane\\Quorvix", L"C:\\Elsewhere");

  EXPECT_EQ(HoldCheckedFolder(run, L"C:\\ProgramData\\Veltrane\\Quorvix\\"), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(L"not used"), std::wstring::npos);

  fake.files.AddDirectory(L"C:\\ProgramData\\Veltrane\\Data");
  EXPECT_NE(HoldCheckedFolder(run, L"C:/ProgramData/Veltrane/Data/"), nullptr);
}

}  // namespace
}  // namespace setup::install
