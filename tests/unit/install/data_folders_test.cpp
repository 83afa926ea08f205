// The folders the setup writes its own files into below the common
// application-data folder: made with the setup's access list, refused when a
// level is a junction or owned by someone other than the administrators.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "install/data_folders.h"
#include "install_support.h"

namespace setup {
namespace {

using testing_support::InstallOnFake;

using Level = testing_support::FolderLevel;
using testing_support::Seed;
constexpr const wchar_t* kVendor = testing_support::kVendorDataFolder;
constexpr const wchar_t* kData = testing_support::kProductDataFolder;
constexpr const wchar_t* kUser = testing_support::kUserSid;
constexpr wchar_t kSystem[] = L"S-1-5-18";
constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

TEST(DataFolders, MadeWithTheAccessListOrRefusedWhenNotSafe) {
  const std::wstring access(install::kDataFolderAccess);
  struct Case {
    const char* name;
    std::vector<Level> existing;
    bool usable;
    std::vector<std::wstring> madeWithAccess;  // the levels created, each with the access list
  };
  const std::vector<Case> cases = {
      {"nothing there", {}, true, {kVendor, kData}},
      {"vendor folder of the administrators", {{kVendor}}, true, {kData}},
      {"both of the administrators", {{kVendor}, {kData}}, true, {}},
      {"owned by SYSTEM and TrustedInstaller", {{kVendor, kSystem}, {kData, kTrustedInstaller}}, true, {}},
      {"vendor folder owned by a user", {{kVendor, kUser}}, false, {}},
      {"data folder owned by a user", {{kVendor}, {kData, kUser}}, false, {}},
      {"vendor folder is a junction", {{kVendor, nullptr, true}}, false, {}},
      {"data folder is a junction", {{kVendor}, {kData, nullptr, true}}, false, {}},
      {"owner cannot be read", {{kVendor, L""}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOnFake env;
    for (const Level& level : c.existing) Seed(env.fake.files, level);

    EXPECT_EQ(install::PrepareDataFolder(env.Context(), env.createdDataFolders, std::wstring(kData) + L"\\"), c.usable);
    std::vector<std::wstring> made;
    for (const auto& [path, sddl] : env.fake.files.accessLists) {
      EXPECT_EQ(sddl, access) << fake::Lower(path);
      made.push_back(path);
    }
    std::vector<std::wstring> expected;
    for (const std::wstring& path : c.madeWithAccess) expected.push_back(fake::Lower(path));
    EXPECT_EQ(made, expected);
  }
}

// A folder this run made is used again without asking for its owner, which
// some systems cannot report; a folder made by someone else in the meantime
// is looked at like any other.
TEST(DataFolders, FoldersOfThisRunNeedNoOwnerAndRacesAreChecked) {
  InstallOnFake env;
  ASSERT_TRUE(install::PrepareDataFolder(env.Context(), env.createdDataFolders, kData));
  env.fake.files.owners[fake::Lower(kVendor)] = L"";
  env.fake.files.owners[fake::Lower(kData)] = L"";
  EXPECT_TRUE(install::PrepareDataFolder(env.Context(), env.createdDataFolders, std::wstring(kData) + L"\\Download"));
  EXPECT_EQ(env.fake.files.accessLists.count(fake::Lower(std::wstring(kData) + L"\\Download")), 1u);

  // Another run, which made none of them, looks at the owners again.
  std::set<std::wstring> madeByLater;
  EXPECT_FALSE(install::PrepareDataFolder(env.Context(), madeByLater, kData));

  // Creation loses a race against a user's junction: refused.
  InstallOnFake raced;
  raced.fake.files.locked.insert(fake::Lower(kVendor));  // CreateDirectory fails ...
  Seed(raced.fake.files, {kVendor, kUser, true});
  EXPECT_FALSE(install::PrepareDataFolder(raced.Context(), raced.createdDataFolders, kData));
}

// A level that cannot be created while nothing is there (a user's plain file
// of that name, say) leaves the deeper levels unmade and unchecked: the
// folder is not safe.
TEST(DataFolders, ALevelThatCannotBeCreatedIsRefused) {
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "a file in its place" : "creation fails");
    InstallOnFake env;
    if (file) {
      env.fake.files.AddFile(kVendor, "planted");
    } else {
      env.fake.files.locked.insert(fake::Lower(kVendor));
    }
    EXPECT_FALSE(install::PrepareDataFolder(env.Context(), env.createdDataFolders, kData));
    EXPECT_FALSE(env.fake.files.DirectoryExists(kData));
  }
}

// A run with administrator rights checks every level a standard user could
// have prepared: below the root of a drive and in the user's profile, but
// not below the program files, Windows and system folders.
TEST(DataFolders, ElevatedCopyTargetsFollowNoJunction) {
  struct Case {
    const char* name;
    const wchar_t* junction;  // a level that is a junction
    const wchar_t* target;
    bool elevated;
    bool usable;
  };
  const std::vector<Case> cases = {
      {"profile level", L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane",
       L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane\\Quorvix", true, false},
      {"the roaming folder itself", L"C:\\Users\\tester\\AppData\\Roaming",
       L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane", true, false},
      {"below the program files folder", L"C:\\Program Files\\Veltrane", L"C:\\Program Files\\Veltrane\\Quorvix", true,
       false},
      {"a folder at a drive's root", L"D:\\Tools", L"D:\\Tools\\Quorvix", true, false},
      {"a share's folder", L"\\\\server\\apps\\Tools", L"\\\\server\\apps\\Tools\\Quorvix", true, false},
      {"no junction", nullptr, L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane\\Quorvix", true, true},
      {"without administrator rights nothing is asked", L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane",
       L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane\\Quorvix", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOnFake env;
    env.fake.machine.administratorsEnabled = c.elevated;
    env.fake.files.AddDirectory(L"C:\\Users\\tester\\AppData\\Roaming");
    env.fake.files.AddDirectory(L"C:\\Program Files");
    if (c.junction != nullptr) Seed(env.fake.files, {c.junction, nullptr, true});
    EXPECT_EQ(install::PrepareDataFolder(env.Context(), env.createdDataFolders, c.target), c.usable);
    // The levels an elevated run makes in the user's profile are the
    // administrators', so the user cannot swap them later; a run without
    // administrator rights makes them as they are.
    if (c.usable && c.elevated) {
      EXPECT_EQ(env.fake.files.accessLists[L"c:\\users\\tester\\appdata\\roaming\\veltrane"], install::kDataFolderAccess);
      EXPECT_EQ(env.fake.files.accessLists.size(), 2u);
    } else {
      EXPECT_TRUE(env.fake.files.accessLists.empty());
    }
  }
  // A whole volume mounted on a level is the administrators' doing, and
  // Wine, which has no access rules, is not asked at all.
  for (const bool wine : {false, true}) {
    SCOPED_TRACE(wine ? "under Wine, a junction" : "a volume mounted on D:\\Data");
    InstallOnFake env;
    env.fake.machine.administratorsEnabled = true;
    Seed(env.fake.files, {L"D:\\Data", nullptr, true});
    if (wine) {
      env.fake.registry.CreateKey(platform::Hive::CurrentUser, L"\\SOFTWARE\\Wine");
      env.fake.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
    } else {
      env.fake.files.volumeMountPoints.insert(fake::Lower(L"D:\\Data"));
    }
    EXPECT_TRUE(install::PrepareDataFolder(env.Context(), env.createdDataFolders, L"D:\\Data\\Quorvix"));
  }
  // The levels below the Windows and system folders are the system's.
  InstallOnFake env;
  env.fake.machine.administratorsEnabled = true;
  Seed(env.fake.files, {L"C:\\Windows", nullptr, true});
  EXPECT_TRUE(install::PrepareDataFolder(env.Context(), env.createdDataFolders, L"C:\\Windows\\system32\\Veltrane"));
  EXPECT_TRUE(env.fake.files.DirectoryExists(L"C:\\Windows\\system32\\Veltrane"));
}

// Wine has no access rules and names the running user as every folder's
// owner: owners are not asked there, junctions still refused.
TEST(DataFolders, UnderWineOnlyJunctionsAreRefused) {
  for (const bool junction : {false, true}) {
    SCOPED_TRACE(junction ? "junction" : "user's folder");
    InstallOnFake env;
    env.fake.registry.CreateKey(platform::Hive::CurrentUser, L"\\SOFTWARE\\Wine");
    env.fake.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
    Seed(env.fake.files, {kVendor, kUser, junction});
    EXPECT_EQ(install::PrepareDataFolder(env.Context(), env.createdDataFolders, kData), !junction);
    EXPECT_EQ(env.fake.files.accessLists.count(fake::Lower(kData)), junction ? 0u : 1u);
  }
}

TEST(DataFolders, OnlyTheCommonApplicationDataFolderIsChecked) {
  InstallOnFake env;
  Seed(env.fake.files, {L"C:\\Program Files\\Veltrane", kUser, true});
  EXPECT_TRUE(install::PrepareDataFolder(env.Context(), env.createdDataFolders, L"C:\\Program Files\\Veltrane\\Quorvix\\Plugins"));
  EXPECT_TRUE(env.fake.files.DirectoryExists(L"C:\\Program Files\\Veltrane\\Quorvix\\Plugins"));
  EXPECT_TRUE(env.fake.files.accessLists.empty());
  // A path that climbs out of the folder it names is not followed.
  EXPECT_FALSE(install::PrepareDataFolder(env.Context(), env.createdDataFolders, L"C:\\ProgramData\\Veltrane\\..\\Windows"));
  EXPECT_FALSE(env.fake.files.DirectoryExists(L"C:\\ProgramData\\Veltrane"));
}

}  // namespace
}  // namespace setup
