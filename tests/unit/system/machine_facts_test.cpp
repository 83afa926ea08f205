// Machine facts: 32-bit setup on 64-bit Windows and the key paths chosen by
// it, membership of the Administrators group, Wine.
#include <set>
#include <stdexcept>

#include "system/companions.h"
#include "system/machine_facts.h"
#include "system/product_values.h"
#include "system/registry_values.h"
#include "system_fixture.h"

namespace setup::system::test {
namespace {

// Calls every routine that chooses a local-machine key by the WOW64 answer.
void ExerciseProductAndHaaliRoutines(platform::Platform& os, platform::StepLog& log) {
  ReadInstallDir(os);
  StoreHaaliInstallDir(os, log, L"C:\\Haali");
  WriteProductValues(os, log);
  FreeSatTablesPresent(os);
  ReadHaaliInstallDir(os);
  HaaliSplitterInstalled(os);
}

TEST_F(SystemTest, OnA32BitProcessOn64BitWindowsEveryRoutineNamesTheWow6432NodeKeys) {
  fake.SetWow64(true);
  fake.registry.CreateKey(LM, L"\\SOFTWARE\\Wow6432Node\\HaaliMkx");
  EXPECT_TRUE(QueryWow64(os.machine));
  EXPECT_EQ(ProductKeyPath(os.machine), kProduct64);

  ExerciseProductAndHaaliRoutines(os, log);
  std::set<std::wstring> asked;
  for (const auto& open : fake.registry.opens) {
    if (open.hive == LM) asked.insert(open.path);
  }
  EXPECT_EQ(asked, (std::set<std::wstring>{
                       kProduct64,
                       L"\\SOFTWARE\\Wow6432Node\\HaaliMkx",
                       L"\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\\InprocServer32",
                   }));
  EXPECT_EQ(fake.registry.Get(LM, kProduct64, L"HaaliInstall_Dir")->text, L"C:\\Haali");
}

TEST_F(SystemTest, WithoutIsWow64ProcessTheNativeKeysAreUsed) {
  fake.machine.wow64 = platform::Wow64Answer::NoEntryPoint;
  fake.registry.CreateKey(LM, L"\\SOFTWARE\\HaaliMkx");
  EXPECT_FALSE(QueryWow64(os.machine));
  EXPECT_EQ(ProductKeyPath(os.machine), kProduct);

  ExerciseProductAndHaaliRoutines(os, log);
  std::set<std::wstring> asked;
  for (const auto& open : fake.registry.opens) {
    if (open.hive == LM) asked.insert(open.path);
  }
  EXPECT_EQ(asked, (std::set<std::wstring>{
                       kProduct,
                       L"\\SOFTWARE\\HaaliMkx",
                       L"\\SOFTWARE\\Classes\\CLSID\\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\\InprocServer32",
                   }));
}

TEST_F(SystemTest, TheWow64AnswerIsAskedAfreshEachTime) {
  EXPECT_EQ(ProductKeyPath(os.machine), kProduct);
  fake.machine.wow64 = platform::Wow64Answer::Yes;
  EXPECT_EQ(ProductKeyPath(os.machine), kProduct64);
}

TEST_F(SystemTest, AFailedWow64QueryRaisesThroughEveryRoutineThatChoosesAKeyByIt) {
  fake.machine.wow64 = platform::Wow64Answer::CallFailed;
  try {
    QueryWow64(os.machine);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "IsWow64: bad process handle");
  }
  EXPECT_THROW(ReadInstallDir(os), std::runtime_error);
  EXPECT_THROW(WriteProductValues(os, log), std::runtime_error);
  EXPECT_THROW(HaaliSplitterInstalled(os), std::runtime_error);
  EXPECT_THROW(ReadHaaliInstallDir(os), std::runtime_error);
  EXPECT_THROW(StoreHaaliInstallDir(os, log, L"C:\\Haali"), std::runtime_error);
  EXPECT_THROW(FreeSatTablesPresent(os), std::runtime_error);
  EXPECT_TRUE(fake.registry.opens.empty());
}

TEST_F(SystemTest, IsAdministratorLooksForTheAdministratorsGroupAnywhereInTheTokenList) {
  std::vector<std::wstring> manyGroups;
  for (int i = 0; i < 300; ++i) manyGroups.push_back(L"S-1-5-21-1004336348-1177238915-682003330-" + std::to_wstring(2000 + i));
  std::vector<std::wstring> manyWithAdmin = manyGroups;
  manyWithAdmin.push_back(L"S-1-5-32-544");

  struct Case {
    const char* label;
    std::optional<std::vector<std::wstring>> sids;
    bool admin;
  } const cases[] = {
      {"no token", std::nullopt, false},
      {"no groups", std::vector<std::wstring>{}, false},
      {"users only", std::vector<std::wstring>{L"S-1-1-0", L"S-1-5-32-545"}, false},
      {"administrators", std::vector<std::wstring>{L"S-1-1-0", L"S-1-5-32-544", L"S-1-5-32-545"}, true},
      {"similar SID", std::vector<std::wstring>{L"S-1-5-32-5440", L"S-1-5-21-544"}, false},
      // a list far beyond 1024 bytes still finds the group at its end
      {"long list", manyWithAdmin, true},
      {"long list without it", manyGroups, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake.machine.tokenSids = c.sids;
    EXPECT_EQ(IsAdministrator(os.machine), c.admin);
  }
}

TEST_F(SystemTest, IsWineProbesNtdllOnlyWhenTheUsersHiveHasWinesKey) {
  const std::string wineExports[] = {"wine_get_version", "wine_nt_to_unix_file_name"};

  fake.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
  EXPECT_FALSE(system::IsWine(fake.platform));
  EXPECT_TRUE(fake.machine.libraryLoads.empty());
  ASSERT_EQ(fake.registry.opens.size(), 1u);
  EXPECT_EQ(fake.registry.opens[0].hive, CU);
  EXPECT_EQ(fake.registry.opens[0].access, platform::kKeyRead);
  EXPECT_FALSE(fake.registry.opens[0].create);

  fake.registry.CreateKey(CU, L"\\Software\\Wine");
  for (const auto& name : wineExports) {
    SCOPED_TRACE(name);
    fake.machine.libraries[L"ntdll.dll"] = {"NtClose", name};
    EXPECT_TRUE(system::IsWine(fake.platform));
  }
  fake.machine.libraries[L"ntdll.dll"] = {"NtClose"};
  EXPECT_FALSE(system::IsWine(fake.platform));
  fake.machine.libraries.clear();  // ntdll.dll does not load
  EXPECT_FALSE(system::IsWine(fake.platform));
  EXPECT_EQ(fake.machine.libraryLoads, std::vector<std::wstring>(4, L"ntdll.dll"));
}

}  // namespace
}  // namespace setup::system::test
