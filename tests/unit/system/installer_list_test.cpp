// The installed programs' names: which Uninstall keys are scanned and how,
// how an entry's name is read, prefix counting.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "fake/fake_platform.h"
#include "platform/wide_text.h"
#include "system/installer_list.h"

namespace setup::system::test {
namespace {

constexpr auto LM = platform::Hive::LocalMachine;
const std::wstring kUninstall = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring kUninstall32 = L"\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

TEST(InstalledPrograms, ReadsTheUninstallKeysInTheViewTheWindowsVersionCalls) {
  struct Case {
    const char* label;
    bool wow64;
    int major;
    std::uint32_t access;
    std::vector<std::wstring> names;
  } const cases[] = {
      // 32-bit Windows: there is no Wow6432Node, the second path adds nothing
      {"32-bit Windows", false, 10, 0x00020019u, {L"Native tool"}},
      // 64-bit Windows 6.x: the 64-bit view, so 64-bit programs then 32-bit ones
      {"64-bit Windows 6.1", true, 6, 0x00020119u, {L"Native tool", L"Old tool"}},
      // 64-bit Windows 5.x: both reads land in the 32-bit node
      {"64-bit Windows 5.2", true, 5, 0x00020019u, {L"Old tool", L"Old tool"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakePlatform machine;
    machine.SetWow64(c.wow64);
    machine.machine.version = platform::OsVersion{c.major, 2};
    machine.registry.SetString(LM, kUninstall + L"\\{NATIVE}", L"DisplayName", L"Native tool");
    if (c.wow64) machine.registry.SetString(LM, kUninstall32 + L"\\Old", L"DisplayName", L"Old tool");

    EXPECT_EQ(InstalledProgramNames(machine.platform), c.names);
    EXPECT_FALSE(machine.registry.opens.empty());
    for (const auto& open : machine.registry.opens) {
      EXPECT_EQ(open.hive, LM);
      EXPECT_EQ(open.access, c.access) << open.path;
      EXPECT_FALSE(open.create);
    }
  }
}

TEST(InstalledPrograms, AnUnreadableVersionCountsAsAnOldWindows) {
  fake::FakePlatform machine;
  machine.SetWow64(true);
  machine.machine.version.reset();
  InstalledProgramNames(machine.platform);
  EXPECT_FALSE(machine.registry.opens.empty());
  for (const auto& open : machine.registry.opens) EXPECT_EQ(open.access, platform::kKeyRead);
}

TEST(InstalledPrograms, AFailedWow64QueryRaisesBeforeAnyKeyIsRead) {
  fake::FakePlatform machine;
  machine.registry.SetString(LM, kUninstall + L"\\A", L"DisplayName", L"A");
  machine.machine.wow64 = platform::Wow64Answer::CallFailed;
  EXPECT_THROW(InstalledProgramNames(machine.platform), std::runtime_error);
  EXPECT_TRUE(machine.registry.opens.empty());
}

TEST(InstalledPrograms, ANameOfTheWrongTypeLeavesTheEntryWithoutAName) {
  fake::FakePlatform machine;
  auto& r = machine.registry;
  r.SetString(LM, kUninstall + L"\\Plain", L"DisplayName", L"Full program");
  r.SetString(LM, kUninstall + L"\\Expand", L"DisplayName", L"LAV Filters 0.74.1", platform::RegType::ExpandString);
  r.SetBinary(LM, kUninstall + L"\\NoData", L"DisplayName", {});    // no data: reads as empty text
  r.SetBinary(LM, kUninstall + L"\\Data", L"DisplayName", {1, 2});  // data: unreadable
  r.SetInteger(LM, kUninstall + L"\\Number", L"DisplayName", 7);
  r.SetString(LM, kUninstall + L"\\Unnamed", L"DisplayVersion", L"3.0");
  r.CreateKey(LM, kUninstall + L"\\Empty");

  std::vector<std::wstring> names = InstalledProgramNames(machine.platform);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"", L"", L"", L"", L"Full program", L"LAV Filters 0.74.1"}));
}

TEST(InstalledPrograms, ASubkeyThatDoesNotOpenIsSkipped) {
  fake::FakePlatform machine;
  machine.registry.SetString(LM, kUninstall + L"\\Locked", L"DisplayName", L"Locked");
  machine.registry.SetString(LM, kUninstall + L"\\Open", L"DisplayName", L"Open");
  machine.registry.failOpen.insert(fake::Lower(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked"));
  EXPECT_EQ(InstalledProgramNames(machine.platform), std::vector<std::wstring>{L"Open"});
}

TEST(InstalledPrograms, AnErrorDuringTheScanEndsItSilentlyKeepingWhatItFound) {
  fake::FakePlatform machine;
  machine.machine.version = platform::OsVersion{6, 1};
  machine.registry.SetString(LM, kUninstall + L"\\A", L"DisplayName", L"A");
  machine.registry.SetString(LM, kUninstall32 + L"\\B", L"DisplayName", L"B");
  // the second key's scan asks Windows again, and this time it fails
  machine.plan.beforeCall = [&machine](std::size_t) { machine.machine.wow64 = platform::Wow64Answer::CallFailed; };
  std::vector<std::wstring> names;
  EXPECT_NO_THROW(names = InstalledProgramNames(machine.platform));
  EXPECT_EQ(names, std::vector<std::wstring>{L"A"});
}

TEST(InstalledPrograms, ManyEntriesAreAllKept) {
  fake::FakePlatform machine;
  for (int i = 0; i < 1001; ++i) {
    machine.registry.SetString(LM, kUninstall + L"\\K" + std::to_wstring(i), L"DisplayName", L"P" + std::to_wstring(i));
  }
  EXPECT_EQ(InstalledProgramNames(machine.platform).size(), 1001u);
}

TEST(InstalledPrograms, CountOfMatchesPrefixesFoldingOnlyAToZ) {
  const std::vector<std::wstring> names = {L"LAV Filters 0.74.1", L"My LAV Filters", L"Lav Filters x64",
                                           L"MKVToolNix 80.0",    L"\u00c9lan Player",   L""};
  struct Case {
    std::wstring wanted;
    std::size_t count;
  } const cases[] = {
      {L"lav filters", 2}, {L"LAV FILTERS", 2}, {L"my lav", 1},   {L"mkvtoolnix", 1},
      {L"\u00e9lan", 0},  {L"\u00c9lan", 1},  {L"\u00c9LAN", 1}, {L"lav filters 0.74.1 beta", 0},
      {L"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountOfPrograms(names, c.wanted), c.count) << platform::WideToUtf8(c.wanted);
  }
  EXPECT_EQ(CountOfPrograms({}, L"lav"), 0u);
}

}  // namespace
}  // namespace setup::system::test
