// Folder routines of the installer object: the temporary folder, folder
// placeholders and the private unpack folder.
#include <gtest/gtest.h>

#include "install_support.h"

namespace setup {
namespace {

using testing_support::InstallerOnFake;

class FolderTest : public ::testing::Test, public InstallerOnFake {};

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
    EXPECT_EQ(installer->GetTempFolder(), c.expected) << c.reported;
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
  for (const auto& c : cases) EXPECT_EQ(installer->ExpandFolderPlaceholders(c.text), c.expected) << c.text;
  EXPECT_EQ(installer->GetCommonAppDataFolder(), L"C:\\ProgramData");
}

TEST_F(FolderTest, PrivateFolderIsFreshAndBecomesTempFolder) {
  const std::wstring user = fake.files.tempPath;
  // The first name is taken already, by a setup that still runs: another
  // one is tried.
  fake.files.AddDirectory(user + L"QvxSetup-00000000000000A1");
  const auto running = fake.files.HoldFolder(user + L"QvxSetup-00000000000000A1", false);
  fake.machine.randomNumbers = {0xA1, 0xB2C3D4E5F6071829ull};

  installer->CreatePrivateTempFolder();

  EXPECT_EQ(installer->UserTempFolder, user);
  EXPECT_EQ(installer->TempFolder(), user + L"QvxSetup-B2C3D4E5F6071829\\");
  EXPECT_TRUE(fake.files.DirectoryExists(installer->TempFolder()));
}

TEST_F(FolderTest, PrivateFolderGivesUpWhenEveryNameIsTaken) {
  const std::wstring user = fake.files.tempPath;
  fake.files.AddDirectory(user + L"QvxSetup-0000000000000007");
  const auto running = fake.files.HoldFolder(user + L"QvxSetup-0000000000000007", false);
  fake.machine.randomNumbers.assign(1000, 7);

  EXPECT_THROW(installer->CreatePrivateTempFolder(), std::runtime_error);
  EXPECT_EQ(installer->TempFolder(), user);
}

TEST_F(FolderTest, NoPrivateFolderWithoutTheUsersTempFolder) {
  // The temporary folder could not be read: the private folder would land
  // in the current folder.
  installer->UserTempFolder.clear();
  EXPECT_THROW(installer->CreatePrivateTempFolder(), std::runtime_error);
  EXPECT_TRUE(installer->TempFolder().empty());
  for (const auto& [lower, path] : fake.files.dirs_) EXPECT_EQ(lower.find(L"qvxsetup-"), std::wstring::npos) << path;
}

TEST_F(FolderTest, PrivateFolderIsRemovedOnlyWhenEmpty) {
  const std::wstring user = fake.files.tempPath;
  installer->CreatePrivateTempFolder();
  const std::wstring empty = installer->TempFolder();
  installer->RemovePrivateTempFolder();
  EXPECT_FALSE(fake.files.DirectoryExists(empty));
  EXPECT_EQ(installer->TempFolder(), user);

  installer->CreatePrivateTempFolder();
  const std::wstring used = installer->TempFolder();
  fake.files.AddFile(used + L"left.msi", "still in use");
  installer->RemovePrivateTempFolder();
  EXPECT_TRUE(fake.files.FileExists(used + L"left.msi"));
  EXPECT_EQ(installer->TempFolder(), user);
}

TEST_F(FolderTest, RemovalLeavesTheUsersTempFolderAlone) {
  // No private folder was made: the shared temporary folder stays, even empty.
  installer->RemovePrivateTempFolder();
  EXPECT_TRUE(fake.files.DirectoryExists(fake.files.tempPath));
  EXPECT_EQ(installer->TempFolder(), fake.files.tempPath);
}

}  // namespace
}  // namespace setup
