// The application's values written after a successful installation.
#include "system/product_values.h"
#include "system_fixture.h"

namespace setup::system::test {
namespace {

const std::wstring kDefaultDir = L"C:\\Program Files\\Veltrane\\Quorvix\\";

std::vector<std::wstring> RegistryWrites(const fake::EventLog& events) {
  std::vector<std::wstring> writes;
  for (const auto& e : events) {
    if (e.starts_with(L"reg write ")) writes.push_back(e.substr(10));
  }
  return writes;
}

TEST(WriteProductValues, WritesTheLanguageAndUnderWineTheWineFlagAndDefaultFolder) {
  const std::wstring P = L"HKLM\\Software\\Veltrane\\Quorvix ";
  const std::wstring U = L"HKCU\\Software\\Veltrane\\Quorvix\\Install ";
  struct Case {
    const char* label;
    bool wine;
    std::optional<std::wstring> language, installDir, userPath;
    std::vector<std::wstring> writes;
  } const cases[] = {
      {"no language", false, std::nullopt, L"", std::nullopt, {}},
      {"language copied", false, L"GER", L"", std::nullopt, {P + L"Language = GER"}},
      {"wine, folder empty", true, L"FRE", L"", std::nullopt,
       {P + L"Language = FRE", P + L"Wine = 1", P + L"InstallDir = " + kDefaultDir, U + L"Path = " + kDefaultDir}},
      {"wine, folder empty, user path kept", true, std::nullopt, L"", L"E:\\Q\\",
       {P + L"Wine = 1", P + L"InstallDir = " + kDefaultDir}},
      {"wine, user path empty", true, std::nullopt, L"", L"",
       {P + L"Wine = 1", P + L"InstallDir = " + kDefaultDir, U + L"Path = " + kDefaultDir}},
      {"wine, folder recorded", true, std::nullopt, L"D:\\Quorvix\\", std::nullopt, {P + L"Wine = 1"}},
      {"wine, no folder value", true, L"ENG", std::nullopt, std::nullopt, {P + L"Language = ENG"}},
      {"no wine, folder empty", false, std::nullopt, L"", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakePlatform machine;
    if (c.wine) {
      machine.registry.CreateKey(CU, L"\\Software\\Wine");
      machine.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
    }
    if (c.language) machine.registry.SetString(CU, kSettings, L"Language", *c.language);
    if (c.installDir) machine.registry.SetString(LM, kProduct, L"InstallDir", *c.installDir);
    if (c.userPath) machine.registry.SetString(CU, kInstall, L"Path", *c.userPath);
    machine.registry.opens.clear();

    KeptLog log;
    WriteProductValues(machine.platform, log);

    EXPECT_EQ(RegistryWrites(machine.events), c.writes);
    const auto& first = machine.registry.opens.at(0);
    EXPECT_EQ(first.path, kProduct);
    EXPECT_EQ(first.access, 0x000F003Fu);
    EXPECT_TRUE(first.create);
  }
}

TEST_F(SystemTest, ALanguageRecordedAsANumberIsCopiedAsText) {
  fake.registry.SetInteger(CU, kSettings, L"Language", 1031);
  WriteProductValues(os, log);
  auto language = fake.registry.Get(LM, kProduct, L"Language");
  ASSERT_TRUE(language);
  EXPECT_EQ(language->type, platform::RegType::String);
  EXPECT_EQ(language->text, L"1031");
}

TEST_F(SystemTest, WithoutRightsToTheProductKeyNothingIsWrittenAndNoErrorRaised) {
  fake.registry.CreateKey(CU, L"\\Software\\Wine");
  fake.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
  fake.registry.SetString(CU, kSettings, L"Language", L"GER");
  fake.registry.SetString(LM, kProduct, L"InstallDir", L"");
  fake.registry.failOpen.insert(fake::Lower(L"Software\\Veltrane\\Quorvix"));
  fake.events.clear();

  EXPECT_NO_THROW(WriteProductValues(os, log));
  EXPECT_TRUE(RegistryWrites(fake.events).empty());
  EXPECT_TRUE(fake.machine.libraryLoads.empty());
}

}  // namespace
}  // namespace setup::system::test
