// The private unpack folder against other programs of the machine: where
// an elevated run unpacks and who may enter there, the checks of the
// folder it made, folders of earlier runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "install/private_temp_folder.h"
#include "install_support.h"

namespace setup {
namespace {

using testing_support::InstallOnFake;

constexpr wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

class PrivateFolderTest : public ::testing::Test, public InstallOnFake {
 protected:
  // Makes the private folder of a package without items, the user's
  // temporary folder being the fake's.
  std::optional<install::PrivateFolder> MakePrivateFolder() {
    return install::CreatePrivateTempFolder(Context(), {}, fake.files.tempPath);
  }
};

TEST_F(PrivateFolderTest, ElevatedRunsUnpackIntoAFolderForAdministratorsOnly) {
  fake.machine.administratorsEnabled = true;
  fake.machine.randomNumbers = {0xA1};

  std::optional<install::PrivateFolder> made = MakePrivateFolder();
  ASSERT_TRUE(made);

  // Never in the user's temporary folder, whose place the user's programs
  // can change: in the Windows one.
  const std::wstring folder = L"C:\\Windows\\Temp\\QvxSetup-00000000000000A1";
  EXPECT_EQ(made->path, folder);
  EXPECT_TRUE(made->checked);
  EXPECT_EQ(fake.files.accessLists[fake::Lower(folder)], install::kElevatedPrivateFolderAccess);
  // Held for the run: nobody can rename or remove it, nor take it for an
  // abandoned folder.
  EXPECT_FALSE(fake.files.RemoveDirectory(folder));
  EXPECT_EQ(fake.files.HoldFolder(folder, true), nullptr);

  install::RemovePrivateTempFolder(fake.files, *made);
  EXPECT_FALSE(fake.files.DirectoryExists(folder));
}

TEST_F(PrivateFolderTest, UnelevatedRunsMakeAPlainFolder) {
  fake.machine.randomNumbers = {0xA1};
  const std::optional<install::PrivateFolder> made = MakePrivateFolder();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->path, fake.files.tempPath + L"QvxSetup-00000000000000A1");
  EXPECT_FALSE(made->checked);
  EXPECT_TRUE(fake.files.accessLists.empty());
}

// What another program can put at the new folder's place between its making

// and its checking, and what the check says.

TEST_F(PrivateFolderTest, AnElevatedRunRefusesAFolderThatIsNotTheOneItMade) {
  struct Case {
    const char* name;
    bool junction;
    const wchar_t* owner;  // nullptr: the Administrators; L"": unreadable
    bool wine;
    bool usable;
  };
  const std::vector<Case> cases = {
      {"a junction in its place", true, nullptr, false, false},
      {"owned by the user", false, kUser, false, false},
      {"owner unreadable", false, L"", false, false},
      {"sound", false, nullptr, false, true},
      {"under Wine a junction is refused", true, nullptr, true, false},
      {"under Wine the owner is not asked", false, kUser, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOnFake env;
    env.fake.machine.administratorsEnabled = true;
    if (c.wine) {
      env.fake.registry.CreateKey(platform::Hive::CurrentUser, L"\\SOFTWARE\\Wine");
      env.fake.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
    }
    env.fake.files.afterCreateWithAccess = [&](const std::wstring& path) {
      if (c.junction) env.fake.files.reparsePoints.insert(fake::Lower(path));
      if (c.owner != nullptr) env.fake.files.owners[fake::Lower(path)] = c.owner;
    };
    const std::optional<install::PrivateFolder> made =
        install::CreatePrivateTempFolder(env.Context(), {}, env.fake.files.tempPath);
    EXPECT_EQ(made.has_value(), c.usable);
  }
}

TEST_F(PrivateFolderTest, FoldersOfEarlierRunsAreRemovedUnlessHeldOrNotOurs) {
  const std::wstring temp = fake.files.tempPath;
  const std::wstring stale = temp + L"QvxSetup-0123456789ABCDEF";
  const std::wstring running = temp + L"QvxSetup-1111111111111111";
  const std::wstring link = temp + L"QvxSetup-2222222222222222";
  const std::wstring nested = temp + L"QvxSetup-3333333333333333";
  const std::wstring other = temp + L"QvxSetup-notours";
  fake.files.AddFile(stale + L"\\Quorvix.msi", "left by a killed run");
  fake.files.AddFile(stale + L"\\tool.exe", "left by a killed run");
  fake.files.AddFile(running + L"\\Quorvix.msi", "in use");
  const auto hold = fake.files.HoldFolder(running, false);  // a setup that still runs
  fake.files.AddDirectory(link);
  fake.files.reparsePoints.insert(fake::Lower(link));
  fake.files.AddFile(link + L"\\important.txt", "what the link points to");
  fake.files.AddFile(nested + L"\\sub\\file.txt", "a folder inside");
  fake.files.AddFile(other + L"\\file.txt", "another program's");
  fake.machine.randomNumbers = {0xA1};

  const std::optional<install::PrivateFolder> made = MakePrivateFolder();
  ASSERT_TRUE(made);

  EXPECT_FALSE(fake.files.DirectoryExists(stale));
  EXPECT_TRUE(fake.files.FileExists(running + L"\\Quorvix.msi"));
  EXPECT_TRUE(fake.files.FileExists(link + L"\\important.txt"));
  EXPECT_TRUE(fake.files.FileExists(nested + L"\\sub\\file.txt"));
  EXPECT_TRUE(fake.files.FileExists(other + L"\\file.txt"));
  EXPECT_TRUE(fake.files.DirectoryExists(made->path));
}

}  // namespace
}  // namespace setup
