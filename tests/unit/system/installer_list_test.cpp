// The installed-programs list: which Uninstall keys are scanned and how,
// how an entry's values are read, growth, prefix counting, switching on/off.
#include <stdexcept>

#include "system_fixture.h"

namespace setup::system::test {
namespace {

const std::wstring kUninstall = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring kUninstall32 = L"\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::vector<std::wstring> DisplayNames(const TInstallerList& list) {
  std::vector<std::wstring> names;
  for (std::int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Item(i).DisplayName);
  return names;
}

TEST(InstallerListScan, ReadsTheUninstallKeysInTheViewTheWindowsVersionCalls) {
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

    system::TInstallerList list(machine.platform);
    EXPECT_EQ(list.BSMajorVersion(), c.major);
    EXPECT_EQ(list.BSMinorVersion(), 2);
    EXPECT_EQ(list.x64(), c.wow64);
    EXPECT_TRUE(machine.registry.opens.empty());
    list.SetActive(true);

    EXPECT_TRUE(list.Active());
    EXPECT_EQ(DisplayNames(list), c.names);
    EXPECT_EQ(list.Item(0).Key, (c.names[0] == L"Native tool" ? kUninstall + L"\\{NATIVE}" : kUninstall + L"\\Old"));
    EXPECT_EQ(list.Item(0).RootKey, LM);
    for (const auto& open : machine.registry.opens) {
      EXPECT_EQ(open.access, c.access) << open.path;
      EXPECT_FALSE(open.create);
    }
  }
}

TEST(InstallerListScan, AnUnreadableVersionCountsAsAnOldWindows) {
  fake::FakePlatform machine;
  machine.SetWow64(true);
  machine.machine.version.reset();
  system::TInstallerList list(machine.platform);
  EXPECT_EQ(list.BSMajorVersion(), 0);
  list.SetActive(true);
  for (const auto& open : machine.registry.opens) EXPECT_EQ(open.access, platform::kKeyRead);
}

TEST(InstallerListScan, AFailedWow64QueryEndsTheConstruction) {
  fake::FakePlatform machine;
  machine.machine.wow64 = platform::Wow64Answer::CallFailed;
  EXPECT_THROW(system::TInstallerList{machine.platform}, std::runtime_error);
  // and the installer object carries on without a list
  TDataModule1 installer(machine.platform);
  EXPECT_FALSE(installer.InstalledPrograms);
}

TEST(InstallerListScan, AValueOfTheWrongTypeEndsThatEntrysReadingButTheEntryIsKept) {
  fake::FakePlatform machine;
  auto& r = machine.registry;
  const std::wstring full = kUninstall + L"\\Full";
  r.SetString(LM, full, L"DisplayName", L"Full program");
  r.SetString(LM, full, L"DisplayVersion", L"1.2");
  r.SetInteger(LM, full, L"EstimatedSize", 0xFFFFFFF0u);
  r.SetString(LM, full, L"InstallDate", L"20240131");
  r.SetString(LM, full, L"UninstallString", L"\"C:\\P\\uninst.exe\"");
  r.SetString(LM, full, L"InstallSource", L"C:\\Src\\", platform::RegType::ExpandString);
  r.SetString(LM, full, L"InstallLocation", L"C:\\P\\");
  r.SetInteger(LM, full, L"Language", 1033);
  r.SetInteger(LM, full, L"Version", 0x01020003);

  const std::wstring sizeAsText = kUninstall + L"\\SizeAsText";
  r.SetString(LM, sizeAsText, L"DisplayName", L"LAV Filters 0.74.1");
  r.SetString(LM, sizeAsText, L"DisplayVersion", L"0.74.1");
  r.SetString(LM, sizeAsText, L"EstimatedSize", L"12000");
  r.SetString(LM, sizeAsText, L"InstallLocation", L"C:\\LAV\\");
  r.SetInteger(LM, sizeAsText, L"Language", 1033);

  const std::wstring numbersAsText = kUninstall + L"\\NumbersAsText";
  r.SetString(LM, numbersAsText, L"DisplayName", L"Texts");
  r.SetString(LM, numbersAsText, L"Language", L"1033");
  r.SetString(LM, numbersAsText, L"Version", L"1.0");
  r.SetString(LM, numbersAsText, L"InstallLocation", L"C:\\T\\");

  const std::wstring binaries = kUninstall + L"\\Binaries";
  r.SetBinary(LM, binaries, L"DisplayName", {});         // no data: reads as empty text
  r.SetString(LM, binaries, L"DisplayVersion", L"3.0");
  r.SetBinary(LM, binaries, L"InstallDate", {1, 2});     // data: stops the entry
  r.SetString(LM, binaries, L"UninstallString", L"never read");

  r.CreateKey(LM, kUninstall + L"\\Empty");

  system::TInstallerList list(machine.platform);
  list.SetActive(true);
  ASSERT_EQ(list.Count(), 5);

  const TInstItem& a = list.Item(0);
  EXPECT_EQ(a.DisplayName, L"Full program");
  EXPECT_EQ(a.DisplayVersion, L"1.2");
  EXPECT_EQ(a.EstimatedSize, 0xFFFFFFF0u);
  EXPECT_EQ(a.InstallDate, L"20240131");
  EXPECT_EQ(a.UninstallString, L"\"C:\\P\\uninst.exe\"");
  EXPECT_EQ(a.InstallSource, L"C:\\Src\\");
  EXPECT_EQ(a.InstallLocation, L"C:\\P\\");
  EXPECT_EQ(a.Language, 1033u);
  EXPECT_EQ(a.Version, 0x01020003u);

  const TInstItem& b = list.Item(1);
  EXPECT_EQ(b.DisplayName, L"LAV Filters 0.74.1");
  EXPECT_EQ(b.DisplayVersion, L"0.74.1");
  EXPECT_EQ(b.EstimatedSize, 0u);
  EXPECT_EQ(b.InstallLocation, L"");
  EXPECT_EQ(b.Language, 0u);
  EXPECT_EQ(list.CountOf(L"lav filters"), 1);

  const TInstItem& c = list.Item(2);
  EXPECT_EQ(c.InstallLocation, L"C:\\T\\");
  EXPECT_EQ(c.Language, 0u);
  EXPECT_EQ(c.Version, 0u);

  const TInstItem& d = list.Item(3);
  EXPECT_EQ(d.DisplayName, L"");
  EXPECT_EQ(d.DisplayVersion, L"3.0");
  EXPECT_EQ(d.UninstallString, L"");

  EXPECT_EQ(list.Item(4).Key, kUninstall + L"\\Empty");
  EXPECT_EQ(list.Item(4).DisplayName, L"");
}

TEST(InstallerListScan, ASubkeyThatDoesNotOpenIsSkipped) {
  fake::FakePlatform machine;
  machine.registry.SetString(LM, kUninstall + L"\\Locked", L"DisplayName", L"Locked");
  machine.registry.SetString(LM, kUninstall + L"\\Open", L"DisplayName", L"Open");
  machine.registry.failOpen.insert(fake::Lower(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked"));
  system::TInstallerList list(machine.platform);
  list.SetActive(true);
  EXPECT_EQ(DisplayNames(list), std::vector<std::wstring>{L"Open"});
}

TEST(InstallerList, GrowsInBlocksOfAThousandKeepingTheEntries) {
  fake::FakePlatform machine;
  system::TInstallerList list(machine.platform);
  EXPECT_EQ(list.Capacity(), 0u);
  for (int i = 0; i < 1000; ++i) {
    system::TInstItem item;
    item.DisplayName = L"P" + std::to_wstring(i);
    EXPECT_EQ(list.AddItem(item), i);
  }
  EXPECT_EQ(list.Capacity(), 1000u);
  system::TInstItem last;
  last.DisplayName = L"P1000";
  EXPECT_EQ(list.AddItem(last), 1000);
  EXPECT_EQ(list.Count(), 1001);
  EXPECT_EQ(list.Capacity(), 2000u);
  EXPECT_EQ(list.Item(0).DisplayName, L"P0");
  EXPECT_EQ(list.Item(999).DisplayName, L"P999");
  EXPECT_EQ(list.Item(1000).DisplayName, L"P1000");
}

TEST(InstallerList, CountOfAndIndexOfMatchPrefixesFoldingOnlyAToZ) {
  fake::FakePlatform machine;
  system::TInstallerList list(machine.platform);
  for (const wchar_t* name :
       {L"LAV Filters 0.74.1", L"My LAV Filters", L"Lav Filters x64", L"MKVToolNix 80.0", L"Élan Player", L""}) {
    system::TInstItem item;
    item.DisplayName = name;
    list.AddItem(item);
  }
  struct Case {
    std::wstring wanted;
    std::int32_t count;
  } const cases[] = {
      {L"lav filters", 2}, {L"LAV FILTERS", 2}, {L"my lav", 1},   {L"mkvtoolnix", 1},
      {L"élan", 0},        {L"Élan", 1},        {L"ÉLAN", 1},     {L"lav filters 0.74.1 beta", 0},
      {L"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.CountOf(c.wanted), c.count) << c.wanted;
  }
  EXPECT_EQ(list.IndexOf(L"lav filters", 0), 0);
  EXPECT_EQ(list.IndexOf(L"lav filters", 1), 2);
  EXPECT_EQ(list.IndexOf(L"lav filters", 2), -1);
  EXPECT_EQ(list.IndexOf(L"lav filters", -1), -1);
  EXPECT_EQ(list.IndexOf(L"", 0), -1);
}

TEST(InstallerList, SwitchingOnScansOnlyAnEmptyListAndStaysOffWhenNothingIsFound) {
  fake::FakePlatform machine;
  system::TInstallerList list(machine.platform);

  list.SetActive(true);  // nothing installed
  EXPECT_FALSE(list.Active());
  EXPECT_EQ(list.Count(), 0);

  machine.registry.SetString(LM, kUninstall + L"\\A", L"DisplayName", L"A");
  list.SetActive(true);  // scans again
  EXPECT_TRUE(list.Active());
  EXPECT_EQ(list.Count(), 1);

  list.SetActive(false);  // entries are kept
  EXPECT_FALSE(list.Active());
  EXPECT_EQ(list.Count(), 1);

  machine.registry.SetString(LM, kUninstall + L"\\B", L"DisplayName", L"B");
  machine.registry.opens.clear();
  list.SetActive(true);  // not empty: no new scan
  EXPECT_TRUE(list.Active());
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(machine.registry.opens.empty());

  list.SetActive(true);  // unchanged value: nothing happens
  EXPECT_TRUE(machine.registry.opens.empty());
}

TEST(InstallerList, AnErrorDuringTheScanEndsItSilently) {
  fake::FakePlatform machine;
  machine.machine.version = platform::OsVersion{6, 1};
  machine.registry.SetString(LM, kUninstall + L"\\A", L"DisplayName", L"A");
  system::TInstallerList list(machine.platform);
  machine.machine.wow64 = platform::Wow64Answer::CallFailed;  // asked again by the scan
  EXPECT_NO_THROW(list.SetActive(true));
  EXPECT_FALSE(list.Active());
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace setup::system::test
