// The optional downloads: when the offer is made, in which language, which
// rows it holds, and what happens for the ticked rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "system/installer_list.h"
#include "system_fixture.h"
#include "ui/download_dialog.h"
#include "ui/download_ticks.h"

namespace setup {
namespace {

constexpr wchar_t kSettings[] = L"\\Software\\Veltrane\\Quorvix\\Settings";
constexpr wchar_t kInstallDir[] = L"C:\\Program Files\\Veltrane\\Quorvix\\";

struct Rig {
  explicit Rig(const std::wstring& language = L"ENG") {
    if (!language.empty()) fx.registry.SetString(platform::Hive::CurrentUser, kSettings, L"Language", language);
    fx.files.specialFolders[0x23] = L"C:\\ProgramData";
    fx.files.AddDirectory(L"C:\\ProgramData\\Veltrane\\Quorvix");
  }
  void RecordInstallDir(const std::wstring& folder) {
    fx.registry.SetString(platform::Hive::LocalMachine, L"\\Software\\Veltrane\\Quorvix", L"InstallDir", folder);
  }
  // Makes every companion tool present except those named.
  void ToolsPresentExcept(const std::vector<std::wstring>& missing) {
    auto isMissing = [&](const wchar_t* name) {
      return std::find(missing.begin(), missing.end(), name) != missing.end();
    };
    if (!isMissing(L"LAVFilters")) {
      fx.registry.SetString(platform::Hive::LocalMachine,
                            L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lavfilters_is1",
                            L"DisplayName", L"LAV Filters 0.79");
    }
    if (!isMissing(L"tsMuxeR")) {
      fx.registry.SetString(platform::Hive::CurrentUser, kSettings, L"TSMuxer_Path", L"C:\\Tools\\tsmuxer\\tsMuxeR.exe");
      fx.files.AddFile(L"C:\\Tools\\tsmuxer\\tsMuxeR.exe", std::string("x"));
    }
    if (!isMissing(L"MKVToolnix")) {
      fx.registry.SetString(platform::Hive::CurrentUser, kSettings, L"MKVToolnix_Path", L"C:\\Tools\\mkv");
      fx.files.AddFile(L"C:\\Tools\\mkv\\mkvmerge.exe", std::string("x"));
    }
    if (!isMissing(L"FreeSat/Freeview(UK)")) {
      RecordInstallDir(kInstallDir);
      fx.files.AddFile(std::wstring(kInstallDir) + L"freesat.t1", std::string("x"));
      fx.files.AddFile(std::wstring(kInstallDir) + L"freesat.t2", std::string("x"));
    }
  }
  void Tick(std::vector<bool> ticked) {
    fx.windows.downloadsAnswer = [ticked](const std::vector<platform::DownloadRow>&) {
      return std::optional<std::vector<bool>>(ticked);
    };
  }
  // What the offer works with, the installed programs read afresh as a
  // run reads them at its start.
  ui::DownloadContext Downloads() {
    programs = system::InstalledProgramNames(fx.platform);
    return {fx.platform, log, info, programs, createdDataFolders};
  }
  // Runs the dialog.
  void Show() { ui::ShowDownloadDialog(Downloads()); }
  std::vector<std::wstring> Captions() const {
    std::vector<std::wstring> captions;
    if (!fx.windows.downloads.empty()) {
      for (const auto& row : fx.windows.downloads[0].rows) captions.push_back(row.caption);
    }
    return captions;
  }
  // Started programs, registry writes, folders made and boxes, in order.
  std::vector<std::wstring> Actions() const {
    std::vector<std::wstring> actions;
    for (const std::wstring& e : fx.events) {
      if (e.starts_with(L"run ") || e.starts_with(L"cannot start ") || e.starts_with(L"reg write ") ||
          e.starts_with(L"mkdir ") || e.starts_with(L"box ")) {
        actions.push_back(e);
      }
    }
    return actions;
  }

  fake::FakePlatform fx;
  testing_support::KeptLog log;
  testing_support::BoxInfo info{fx.platform};
  std::vector<std::wstring> programs;
  std::set<std::wstring> createdDataFolders;
};

TEST(DownloadDialog, OfferedOnlyOnlineAndInTheThreeLanguages) {
  struct Case {
    std::wstring language;
    std::optional<std::uint32_t> connection;
    std::wstring title;  // empty: no dialog
    std::wstring skip;
  };
  const Case cases[] = {
      {L"GER", 0x12, L"Download", L"\u00DCberspringen"},
      {L"ENG", 0x12, L"Download", L"Skip"},
      {L"FRE", 0x01, L"T\u00E9l\u00E9charger", L"Skip"},
      {L"ger", 0x12, L"", L""},
      {L"", 0x12, L"", L""},
      {L"ENGLISH", 0x12, L"", L""},
      {L"ENG", 0x32, L"", L""},          // offline flag set
      {L"ENG", std::nullopt, L"", L""},  // the state cannot be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.language) + " " + testing::PrintToString(c.connection));
    Rig rig(c.language);
    rig.fx.machine.connectedFlags = c.connection;
    rig.Show();
    if (c.title.empty()) {
      EXPECT_TRUE(rig.fx.windows.downloads.empty());
      continue;
    }
    ASSERT_EQ(rig.fx.windows.downloads.size(), 1u);
    const auto& shown = rig.fx.windows.downloads[0];
    EXPECT_EQ(shown.texts.title, c.title);
    EXPECT_EQ(shown.texts.skipButton, c.skip);
    EXPECT_EQ(rig.Captions(),
              (std::vector<std::wstring>{L"LAVFilters", L"tsMuxeR", L"MKVToolnix", L"FreeSat/Freeview(UK)"}));
  }
}

TEST(DownloadDialog, DescriptionsFollowTheLanguage) {
  Rig rig(L"FRE");
  rig.Show();
  ASSERT_EQ(rig.fx.windows.downloads.size(), 1u);
  const auto& rows = rig.fx.windows.downloads[0].rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows[2].description.find(L"outil pour cr\u00E9er des fichiers MKV. Site de l'auteur: "),
            std::wstring::npos);
  EXPECT_EQ(rows[3].description,
            L"EPG tables de Huffman. Pour d\u00E9compresser l'EPG de certaines cha\u00EEnes britanniques.");
}

TEST(DownloadDialog, OnlyMissingToolsAreOffered) {
  {
    Rig rig;
    rig.ToolsPresentExcept({});
    rig.Show();
    EXPECT_TRUE(rig.fx.windows.downloads.empty());
  }
  {
    Rig rig;
    rig.ToolsPresentExcept({L"tsMuxeR"});
    rig.Show();
    EXPECT_EQ(rig.Captions(), std::vector<std::wstring>{L"tsMuxeR"});
  }
}

TEST(DownloadDialog, TickedRowsRunThePluginToolInRowOrder) {
  Rig rig;
  rig.RecordInstallDir(L"C:\\Program Files\\Veltrane\\Quorvix");  // no trailing backslash
  rig.Tick({true, false, true, false});
  rig.Show();
  const std::wstring tool = L"run \"C:\\Program Files\\Veltrane\\Quorvix\\SetupPlugins.exe\" ";
  const std::wstring write = std::wstring(L"reg write HKCU") + kSettings + L" ";
  EXPECT_EQ(rig.Actions(), (std::vector<std::wstring>{
                               L"mkdir C:\\ProgramData\\Veltrane\\Quorvix\\Download",
                               tool + L"lavfiltersc.kvf LAVFilters",
                               write + L"Default_AudioFilter = LAV Audio Decoder",
                               write + L"Default_VideoMpegFilter = LAV Video Decoder",
                               write + L"Default_VideoH264Filter = LAV Video Decoder",
                               write + L"Default_VideoH265Filter = LAV Video Decoder",
                               tool + L"mkvtoolnixc.kvf MKVToolnix",
                           }));
  EXPECT_EQ(rig.fx.processes.launches[0].showWindow, 0);
}

TEST(DownloadDialog, SkipOrNothingTickedRunsNothing) {
  for (bool skip : {true, false}) {
    Rig rig;
    if (!skip) rig.Tick({false, false, false, false});
    rig.Show();
    EXPECT_EQ(rig.fx.windows.downloads.size(), 1u);
    EXPECT_TRUE(rig.fx.processes.launches.empty());
    for (const std::wstring& action : rig.Actions()) EXPECT_FALSE(action.starts_with(L"reg write")) << action;
  }
}

TEST(DownloadDialog, ValuesAreWrittenWhateverTheToolDid) {
  // tsMuxeR's tool fails, FreeSat's cannot start.
  Rig rig;
  rig.RecordInstallDir(L"D:\\Q");
  rig.fx.files.AddDirectory(L"C:\\ProgramData\\Veltrane\\Quorvix\\Download");
  rig.fx.processes.ExitWith(L"tsmuxerc.kvf", 1);
  rig.fx.processes.FailToStart(L"freesat.kvf");
  rig.Tick({false, true, false, true});
  rig.Show();
  const std::vector<std::wstring> actions = rig.Actions();
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0], L"run \"D:\\Q\\SetupPlugins.exe\" tsmuxerc.kvf tsMuxeR");
  EXPECT_EQ(actions[1], std::wstring(L"reg write HKCU") + kSettings + L" TSMuxer_Path = D:\\Q\\tsmuxer\\tsMuxeR.exe");
  EXPECT_EQ(actions[2], L"cannot start \"D:\\Q\\SetupPlugins.exe\" freesat.kvf FreeSat-EPG");
  EXPECT_TRUE(actions[3].starts_with(L"box Info: ")) << actions[3];
}

// Without a recorded install folder the tool would be looked for in the root
// of the current drive: nothing is started and nothing is written.
TEST(RunPluginSetup, NothingHappensWithoutARecordedInstallFolder) {
  for (const wchar_t* recorded : {static_cast<const wchar_t*>(nullptr), L""}) {
    SCOPED_TRACE(recorded ? "empty InstallDir" : "no InstallDir");
    Rig rig;
    if (recorded) rig.RecordInstallDir(recorded);
    rig.Tick({true, true, false, false});
    rig.Show();
    EXPECT_EQ(rig.fx.windows.downloads.size(), 1u);
    EXPECT_TRUE(rig.fx.processes.launches.empty());
    for (const std::wstring& action : rig.Actions()) EXPECT_FALSE(action.starts_with(L"reg write")) << action;
    EXPECT_FALSE(ui::RunPluginSetup(rig.Downloads(), L"tsmuxerc.kvf tsMuxeR"));
    EXPECT_TRUE(rig.fx.processes.launches.empty());
  }
}

TEST(RunPluginSetup, ResultIsTheToolsSuccess) {
  Rig rig(L"");  // no language recorded
  fake::FakePlatform& fx = rig.fx;
  rig.RecordInstallDir(kInstallDir);
  fx.processes.ExitWith(L"broken", 2);
  EXPECT_TRUE(ui::RunPluginSetup(rig.Downloads(), L"tsmuxerc.kvf tsMuxeR"));
  EXPECT_FALSE(ui::RunPluginSetup(rig.Downloads(), L"broken.kvf LAVFILTERS"));
  EXPECT_EQ(fx.registry.Get(platform::Hive::CurrentUser, kSettings, L"TSMuxer_Path")->text,
            std::wstring(kInstallDir) + L"tsmuxer\\tsMuxeR.exe");
  EXPECT_TRUE(fx.registry.Get(platform::Hive::CurrentUser, kSettings, L"Default_VideoH265Filter"));  // any letter case
}

// The tick: the memo follows the current row and is rewritten only when the
// row changes; Download is enabled exactly while a row is ticked.
TEST(DownloadTicker, MemoFollowsTheRowOnlyOnChangeAndTicksEnableDownload) {
  ui::DownloadTicker ticker({L"lav", L"ts"});
  EXPECT_EQ(ticker.LastIndex(), -1);

  ui::TickResult first = ticker.Tick(0, {false, false});  // the direct tick before the dialog shows
  EXPECT_EQ(first.memoText, std::optional<std::wstring>(L"lav"));
  EXPECT_FALSE(first.downloadEnabled);
  EXPECT_EQ(ticker.LastIndex(), 0);

  ui::TickResult same = ticker.Tick(0, {true, false});
  EXPECT_FALSE(same.memoText);  // same row: the memo is left alone
  EXPECT_TRUE(same.downloadEnabled);

  ui::TickResult moved = ticker.Tick(1, {true, false});
  EXPECT_EQ(moved.memoText, std::optional<std::wstring>(L"ts"));
  EXPECT_TRUE(moved.downloadEnabled);

  EXPECT_FALSE(ticker.Tick(1, {false, false}).downloadEnabled);  // unticked again
  EXPECT_EQ(ticker.Tick(5, {false, true}).memoText, std::optional<std::wstring>(L""));  // no description for the row
  EXPECT_EQ(ticker.Tick(-1, {false, false}).memoText, std::optional<std::wstring>(L""));
  EXPECT_EQ(ticker.LastIndex(), -1);
}

}  // namespace
}  // namespace setup
