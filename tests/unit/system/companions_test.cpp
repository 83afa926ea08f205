// Detection of the companion components: Haali splitter, LAV filters,
// tsMuxeR, MKVToolnix and the FreeSat/Freeview EPG tables.
#include <stdexcept>

#include "system/companions.h"
#include "system/installer_list.h"
#include "system_fixture.h"

namespace setup::system::test {
namespace {

const std::wstring kHaali = L"\\SOFTWARE\\HaaliMkx";
const std::wstring kServer = L"\\SOFTWARE\\Classes\\CLSID\\{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}\\InprocServer32";
const std::wstring kUninstall = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring kMmg = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\mmg.exe";

void AddProgram(fake::FakePlatform& machine, const std::wstring& displayName) {
  machine.registry.SetString(LM, kUninstall + L"\\" + displayName, L"DisplayName", displayName);
}

TEST(Companions, HaaliSplitterIsInstalledOnlyWithBothKeysTheFolderAndBothFiles) {
  enum Part { HaaliKey = 1, ServerKey = 2, DirValue = 4, Folder = 8, Splitter = 16, Ts = 32 };
  const int all = HaaliKey | ServerKey | DirValue | Folder | Splitter | Ts;
  struct Case {
    const char* label;
    int parts;
    bool installed;
  } const cases[] = {
      {"everything", all, true},
      {"nothing", 0, false},
      {"no server key", all & ~ServerKey, false},
      {"no splitter key", all & ~HaaliKey & ~DirValue, false},
      {"no Install_Dir", all & ~DirValue, false},
      {"folder missing", HaaliKey | ServerKey | DirValue, false},
      {"no ts.dll", all & ~Ts, false},
      {"no splitter.ax", all & ~Splitter, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakePlatform machine;
    if (c.parts & HaaliKey) machine.registry.CreateKey(LM, kHaali);
    if (c.parts & DirValue) machine.registry.SetString(LM, kHaali, L"Install_Dir", L"C:\\Program Files\\Haali");
    if (c.parts & ServerKey) machine.registry.SetString(LM, kServer, L"", L"C:\\Program Files\\Haali\\splitter.ax");
    if (c.parts & Folder) machine.files.AddDirectory(L"C:\\Program Files\\Haali");
    if (c.parts & Splitter) machine.files.AddFile(L"C:\\Program Files\\Haali\\splitter.ax", std::string("x"));
    if (c.parts & Ts) machine.files.AddFile(L"C:\\Program Files\\Haali\\ts.dll", std::string("x"));
    EXPECT_EQ(HaaliSplitterInstalled(machine.platform), c.installed);
    EXPECT_EQ(ReadHaaliInstallDir(machine.platform), (c.parts & DirValue) ? L"C:\\Program Files\\Haali" : L"");
  }
}

TEST_F(SystemTest, AnInstallDirThatIsNoStringRaisesToTheCaller) {
  fake.registry.SetInteger(LM, kHaali, L"Install_Dir", 1);
  fake.registry.CreateKey(LM, kServer);
  EXPECT_THROW(HaaliSplitterInstalled(os), std::runtime_error);
  EXPECT_THROW(ReadHaaliInstallDir(os), std::runtime_error);
}

TEST_F(SystemTest, HaaliInstallSuppressedReadsTheUsersNoHaaliInstallFlag) {
  EXPECT_FALSE(HaaliInstallSuppressed(os.registry));
  EXPECT_FALSE(fake.registry.HasKey(CU, kInstall));  // looked at, not created
  fake.registry.SetString(CU, kInstall, L"Path", L"C:\\Q\\");
  EXPECT_FALSE(HaaliInstallSuppressed(os.registry));
  fake.registry.SetInteger(CU, kInstall, L"NoHaaliInstall", 0);
  EXPECT_FALSE(HaaliInstallSuppressed(os.registry));
  fake.registry.SetInteger(CU, kInstall, L"NoHaaliInstall", 2);
  EXPECT_TRUE(HaaliInstallSuppressed(os.registry));
  fake.registry.SetString(CU, kInstall, L"NoHaaliInstall", L"1");
  EXPECT_THROW(HaaliInstallSuppressed(os.registry), std::runtime_error);
  for (const auto& open : fake.registry.opens) EXPECT_EQ(open.access, platform::kKeyRead);
}

TEST_F(SystemTest, StoreHaaliInstallDirWritesEvenAnEmptyFolderAndNothingWithoutRights) {
  StoreHaaliInstallDir(os, log, L"");
  auto value = fake.registry.Get(LM, kProduct, L"HaaliInstall_Dir");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->text, L"");
  ASSERT_EQ(fake.registry.opens.size(), 1u);
  EXPECT_EQ(fake.registry.opens[0].access, 0x000F003Fu);
  EXPECT_TRUE(fake.registry.opens[0].create);

  fake.registry.failOpen.insert(fake::Lower(L"Software\\Veltrane\\Quorvix"));
  EXPECT_NO_THROW(StoreHaaliInstallDir(os, log, L"C:\\Haali"));
  EXPECT_EQ(fake.registry.Get(LM, kProduct, L"HaaliInstall_Dir")->text, L"");
}

TEST(Companions, LavFiltersAreFoundByDisplayNameAmongTheInstalledPrograms) {
  struct Case {
    const char* label;
    std::vector<std::wstring> programs;
    bool installed;
  } const cases[] = {
      {"listed", {L"Lav Filters x64"}, true},
      {"only a longer name", {L"My LAV Filters"}, false},
      {"nothing installed", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakePlatform machine;
    for (const auto& name : c.programs) AddProgram(machine, name);
    EXPECT_EQ(LavFiltersInstalled(InstalledProgramNames(machine.platform)), c.installed);
  }
}

TEST(Companions, TsMuxerIsLookedForInTheFolderOfTheRecordedPath) {
  struct Case {
    const char* label;
    std::optional<std::wstring> recorded;
    std::wstring file;
    bool installed;
  } const cases[] = {
      {"program path", L"D:\\Apps\\tsmuxer\\tsMuxeR.exe", L"D:\\Apps\\tsmuxer\\tsMuxeR.exe", true},
      {"other program name", L"D:\\Apps\\tsmuxer\\old.exe", L"D:\\Apps\\tsmuxer\\tsMuxeR.exe", true},
      {"folder without backslash", L"D:\\Apps\\tsmuxer", L"D:\\Apps\\tsMuxeR.exe", true},
      {"folder without backslash, file inside", L"D:\\Apps\\tsmuxer", L"D:\\Apps\\tsmuxer\\tsMuxeR.exe", false},
      {"drive only", L"D:tsmuxer.exe", L"D:\\tsMuxeR.exe", true},
      {"file missing", L"D:\\Apps\\tsmuxer\\tsMuxeR.exe", L"D:\\Other\\tsMuxeR.exe", false},
      {"not recorded", std::nullopt, L"D:\\Apps\\tsmuxer\\tsMuxeR.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakePlatform machine;
    if (c.recorded) machine.registry.SetString(CU, kSettings, L"TSMuxer_Path", *c.recorded);
    machine.files.AddFile(c.file, std::string("x"));
    EXPECT_EQ(TsMuxerInstalled(machine.platform), c.installed);
  }
}

TEST(Companions, MkvToolnixIsFoundByFolderOrByListOnlyWhenAppPathsOrTheFolderAllowIt) {
  struct Case {
    const char* label;
    std::wstring appPath;               // empty: not recorded
    std::optional<std::wstring> folder; // MKVToolnix_Path
    bool withExe;                       // mkvmerge.exe in D:\MKV
    bool listed;                        // an installed program "MKVToolNix 80.0"
    bool installed;
  } const cases[] = {
      {"nothing", L"", std::nullopt, false, false, false},
      {"listed, but no app path and no folder", L"", std::nullopt, false, true, false},
      {"listed with app path", L"C:\\MKV\\mmg.exe", std::nullopt, false, true, true},
      {"app path only", L"C:\\MKV\\mmg.exe", std::nullopt, false, false, false},
      {"folder with mkvmerge", L"", L"D:\\MKV", true, false, true},
      {"folder with backslash and mkvmerge", L"", L"D:\\MKV\\", true, false, true},
      {"folder without mkvmerge, listed", L"", L"D:\\MKV", false, true, true},
      {"folder without mkvmerge", L"", L"D:\\MKV", false, false, false},
      {"folder missing", L"", L"E:\\Gone", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakePlatform machine;
    if (!c.appPath.empty()) machine.registry.SetString(LM, kMmg, L"", c.appPath);
    if (c.folder) machine.registry.SetString(CU, kSettings, L"MKVToolnix_Path", *c.folder);
    machine.files.AddDirectory(L"D:\\MKV");
    if (c.withExe) machine.files.AddFile(L"D:\\MKV\\mkvmerge.exe", std::string("x"));
    if (c.listed) AddProgram(machine, L"MKVToolNix 80.0");
    EXPECT_EQ(MkvToolnixInstalled(machine.platform, InstalledProgramNames(machine.platform)), c.installed);
  }
}

TEST(Companions, FreeSatTablesNeedBothFilesInTheRecordedInstallFolder) {
  struct Case {
    const char* label;
    std::vector<std::wstring> files;
    bool present;
  } const cases[] = {
      {"both", {L"D:\\Quorvix\\freesat.t1", L"D:\\Quorvix\\freesat.t2"}, true},
      {"only t1", {L"D:\\Quorvix\\freesat.t1"}, false},
      {"only t2", {L"D:\\Quorvix\\freesat.t2"}, false},
      {"elsewhere", {L"D:\\Other\\freesat.t1", L"D:\\Other\\freesat.t2"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakePlatform machine;
    machine.registry.SetString(LM, kProduct, L"InstallDir", L"D:\\Quorvix\\");
    for (const auto& f : c.files) machine.files.AddFile(f, std::string("x"));
    EXPECT_EQ(FreeSatTablesPresent(machine.platform), c.present);
  }
}

}  // namespace
}  // namespace setup::system::test
