// Reading and writing single registry values and the application's own
// values (language, install folder).
#include <stdexcept>

#include "system/registry_values.h"
#include "system_fixture.h"

namespace setup::system::test {
namespace {

const std::wstring kKey = L"\\Software\\Test";

struct ValueCase {
  const char* label;
  std::function<void(fake::FakeRegistry&)> seed;
  std::wstring key, name;
  std::wstring text;  // ReadRegValue
  bool exists;        // RegValueExists
};

TEST_F(SystemTest, ReadRegValueGivesTextForEveryTypeAndEmptyForTheRest) {
  const ValueCase cases[] = {
      {"string", [](auto& r) { r.SetString(LM, kKey, L"V", L"abc"); }, kKey, L"V", L"abc", true},
      {"expand string stays unexpanded",
       [](auto& r) { r.SetString(LM, kKey, L"V", L"%ProgramFiles%\\X", platform::RegType::ExpandString); }, kKey,
       L"V", L"%ProgramFiles%\\X", true},
      {"integer", [](auto& r) { r.SetInteger(LM, kKey, L"V", 7); }, kKey, L"V", L"7", true},
      {"integer read as signed", [](auto& r) { r.SetInteger(LM, kKey, L"V", 0xFFFFFFFFu); }, kKey, L"V", L"-1",
       true},
      {"binary", [](auto& r) { r.SetBinary(LM, kKey, L"V", {1, 2, 3}); }, kKey, L"V", L"", true},
      {"default value", [](auto& r) { r.SetString(LM, kKey, L"", L"C:\\mmg.exe"); }, kKey, L"", L"C:\\mmg.exe",
       true},
      {"name in other case", [](auto& r) { r.SetString(LM, kKey, L"Value", L"x"); }, kKey, L"VALUE", L"x", true},
      {"missing value", [](auto& r) { r.SetString(LM, kKey, L"Other", L"x"); }, kKey, L"V", L"", false},
      {"missing key", [](auto&) {}, kKey, L"V", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakePlatform machine;
    c.seed(machine.registry);
    machine.registry.opens.clear();
    EXPECT_EQ(ReadRegValue(machine.platform.registry, LM, c.key, c.name), c.text);
    EXPECT_EQ(RegValueExists(machine.platform.registry, LM, c.key, c.name), c.exists);
    for (const auto& open : machine.registry.opens) {
      EXPECT_EQ(open.access, platform::kKeyRead);
      EXPECT_FALSE(open.create);
    }
    EXPECT_EQ(machine.registry.HasKey(LM, kKey), c.label != std::string("missing key"));
  }
}

TEST_F(SystemTest, WriteUserStringCreatesTheKeyWithReadWriteAccess) {
  EXPECT_TRUE(WriteUserString(os.registry, log, kSettings, L"Default_AudioFilter", L"LAV Audio Decoder"));
  ASSERT_EQ(fake.registry.opens.size(), 1u);
  EXPECT_EQ(fake.registry.opens[0].hive, CU);
  EXPECT_EQ(fake.registry.opens[0].access, 0x0002001Fu);
  EXPECT_TRUE(fake.registry.opens[0].create);
  auto value = fake.registry.Get(CU, kSettings, L"Default_AudioFilter");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, platform::RegType::String);
  EXPECT_EQ(value->text, L"LAV Audio Decoder");
}

TEST_F(SystemTest, WriteUserStringIsFalseWhenTheKeyCannotBeOpenedAndRaisesWhenTheWriteFails) {
  fake.registry.failOpen.insert(fake::Lower(L"Software\\Veltrane\\Quorvix\\Settings"));
  EXPECT_FALSE(WriteUserString(os.registry, log, kSettings, L"Language", L"GER"));
  EXPECT_FALSE(fake.registry.Get(CU, kSettings, L"Language"));

  fake.registry.failOpen.clear();
  fake.registry.failWrites = true;
  EXPECT_THROW(WriteUserString(os.registry, log, kSettings, L"Language", L"GER"), std::runtime_error);
}

TEST_F(SystemTest, ReadUserLanguageGivesTheRecordedLanguageAsText) {
  EXPECT_EQ(ReadUserLanguage(os.registry), L"");
  fake.registry.SetString(CU, kSettings, L"Language", L"GER");
  EXPECT_EQ(ReadUserLanguage(os.registry), L"GER");
  fake.registry.SetInteger(CU, kSettings, L"Language", 1031);
  EXPECT_EQ(ReadUserLanguage(os.registry), L"1031");
}

TEST_F(SystemTest, ReadInstallDirReadsTheProductKeyWithoutCreatingIt) {
  EXPECT_EQ(ReadInstallDir(os), L"");
  EXPECT_FALSE(fake.registry.HasKey(LM, kProduct));

  fake.registry.SetString(LM, kProduct, L"Language", L"ENG");
  EXPECT_EQ(ReadInstallDir(os), L"");

  fake.registry.SetString(LM, kProduct, L"InstallDir", L"D:\\Quorvix\\");
  EXPECT_EQ(ReadInstallDir(os), L"D:\\Quorvix\\");
  for (const auto& open : fake.registry.opens) {
    EXPECT_EQ(open.access, platform::kKeyRead);
    EXPECT_FALSE(open.create);
  }
}

TEST_F(SystemTest, ReadInstallDirRaisesForAnInstallDirThatIsNoString) {
  fake.registry.SetInteger(LM, kProduct, L"InstallDir", 5);
  EXPECT_THROW(ReadInstallDir(os), std::runtime_error);
}

}  // namespace
}  // namespace setup::system::test
