// The folder functions: the temporary folder, folder placeholders and the
// private unpack folder's making and removal.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "install/folders.h"
#include "install/private_temp_folder.h"
#include "install_support.h"

namespace setup {
namespace {

using testing_support::InstallOnFake;

class FolderTest : public ::testing::Test, public InstallOnFake {
 protected:
  // Makes a private folder for a package without items in `userTemp`.
  std::optional<install::PrivateFolder> MakePrivateFolder(const std::wstring& userTemp) {
    return install::CreatePrivateTempFolder(Context(), {}, userTemp);
  }
};

TEST_F(FolderTest, TempFolderEndsWithOneBackslashUnlessEmpty) {
  const struct {
    std::wstring reported, expected;
  } cases[] = {
      {L"C:\\Temp\\", L"C:\\Temp\\"},
      {L"C:\\Temp", L"C:\\Temp\\"},
      {std::wstring(L"C:\\Tmp\0junk", 11), L"C:\\Tmp\\"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    fake.files.tempPath = c.reported;
    EXPECT_EQ(install::GetTempFolder(fake.files), c.expected) << c.reported;
  }
}

TEST_F(FolderTest, PlaceholdersAreReplacedOnceEachInAnyCase) {
  fake.files.specialFolders.erase(0x24);  // the Windows folder cannot be reported
  const struct {
    std::wstring text, expected;
  } cases[] = {
      {L"D:\\Apps\\Quorvix\\", L"D:\\Apps\\Quorvix\\"},
      {L"[programfilesfolder]\\Veltrane\\", L"C:\\Program Files\\Veltrane\\"},
      {L"x[SYSTEMFOLDER]\\a\\[SYSTEMFOLDER]\\", L"xC:\\Windows\\system32\\a\\[SYSTEMFOLDER]\\"},
      {L"[AppDataFolder]\\a;[COMMONAPPDATAFOLDER]\\b\\",
       L"C:\\Users\\tester\\AppData\\Roaming\\a;C:\\ProgramData\\b\\"},
      {L"[WINDOWSFOLDER]\\Fonts\\", L"\\Fonts\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(install::ExpandFolderPlaceholders(fake.files, c.text), c.expected) << c.text;
  EXPECT_EQ(install::GetCommonAppDataFolder(fake.files), L"C:\\ProgramData");
}

TEST_F(FolderTest, PrivateFolderIsFreshAndInsideTheUsersTempFolder) {
  const std::wstring user = fake.files.tempPath;
  // The first name is taken already, by a setup that still runs: another
  // one is tried.
  fake.files.AddDirectory(user + L"QvxSetup-00000000000000A1");
  const auto running = fake.files.HoldFolder(user + L"QvxSetup-00000000000000A1", false);
  fake.machine.randomNumbers = {0xA1, 0xB2C3D4E5F6071829ull};

  const std::optional<install::PrivateFolder> made = MakePrivateFolder(user);

  ASSERT_TRUE(made);
  EXPECT_EQ(made->path, user + L"QvxSetup-B2C3D4E5F6071829");
  EXPECT_TRUE(fake.files.DirectoryExists(made->path));
}

TEST_F(FolderTest, PrivateFolderGivesUpWhenEveryNameIsTaken) {
  const std::wstring user = fake.files.tempPath;
  fake.files.AddDirectory(user + L"QvxSetup-0000000000000007");
  const auto running = fake.files.HoldFolder(user + L"QvxSetup-0000000000000007", false);
  fake.machine.randomNumbers.assign(1000, 7);

  EXPECT_THROW(MakePrivateFolder(user), std::runtime_error);
}

TEST_F(FolderTest, NoPrivateFolderWithoutTheUsersTempFolder) {
  // The temporary folder could not be read: the private folder would land
  // in the current folder.
  EXPECT_THROW(MakePrivateFolder(L""), std::runtime_error);
  for (const auto& [lower, path] : fake.files.dirs_) EXPECT_EQ(lower.find(L"qvxsetup-"), std::wstring::npos) << path;
}

TEST_F(FolderTest, PrivateFolderIsRemovedOnlyWhenEmpty) {
  const std::wstring user = fake.files.tempPath;
  std::optional<install::PrivateFolder> made = MakePrivateFolder(user);
  ASSERT_TRUE(made);
  const std::wstring empty = made->path;
  install::RemovePrivateTempFolder(fake.files, *made);
  EXPECT_FALSE(fake.files.DirectoryExists(empty));
  EXPECT_TRUE(made->path.empty());

  made = MakePrivateFolder(user);
  ASSERT_TRUE(made);
  const std::wstring used = made->path;
  fake.files.AddFile(used + L"\\left.msi", "still in use");
  install::RemovePrivateTempFolder(fake.files, *made);
  EXPECT_TRUE(fake.files.FileExists(used + L"\\left.msi"));
  EXPECT_TRUE(made->path.empty());
}

TEST_F(FolderTest, RemovalLeavesTheUsersTempFolderAlone) {
  // No private folder was made: the shared temporary folder stays, even empty.
  install::PrivateFolder none;
  install::RemovePrivateTempFolder(fake.files, none);
  EXPECT_TRUE(fake.files.DirectoryExists(fake.files.tempPath));
}

}  // namespace
}  // namespace setup
