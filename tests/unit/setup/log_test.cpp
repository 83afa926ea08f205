// The setup's own log on the fake platform: written only with the log
// switch, beside the installer log; one timed line per step with the
// package, each item's command line and exit code, the registry values
// written, every message shown or suppressed and the result; and a log
// that cannot be written never changes the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "run_rig.h"
#include "setup/startup.h"
#include "system/stored_texts.h"

namespace setup {
namespace {

using testing_support::TestItem;
using testing_support::RunRig;

constexpr wchar_t kLogPath[] = L"C:\\ProgramData\\Veltrane\\Quorvix\\setup.log";
constexpr char kStamp[] = "2026-03-04 09:05:07.042  ";

const TestItem kMsi{.name = "quorvix.msi", .kind = 2, .parameters = "/qn"};

// The log's lines without their time stamps; every line must carry one.
std::vector<std::string> LogLines(const RunRig& m) {
  std::vector<std::string> lines;
  const auto text = m.fake.files.ReadText(kLogPath);
  if (!text) return lines;
  std::size_t at = 0;
  while (at < text->size()) {
    const std::size_t end = text->find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "unterminated last line";
    if (end == std::string::npos) break;
    const std::string line = text->substr(at, end - at);
    EXPECT_TRUE(line.starts_with(kStamp)) << line;
    lines.push_back(line.substr(std::string(kStamp).size()));
    at = end + 2;
  }
  return lines;
}

// Under Wine the setup records the Wine flag: one registry value to log.
void MakeWine(RunRig& m) {
  m.fake.registry.CreateKey(platform::Hive::CurrentUser, L"\\SOFTWARE\\Wine");
  m.fake.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
}

TEST(SetupLog, AQuietRestartRunStepByStep) {
  RunRig m;
  m.Install({.items = {kMsi, TestItem{.name = "extra.exe", .optional = true},
                       TestItem{.name = "readme.txt", .kind = 3, .parameters = "[COMMONAPPDATAFOLDER]\\Docs"}}});
  MakeWine(m);
  m.fake.processes.ExitWith(L"quorvix.msi", 3010, [&] {
    m.fake.registry.SetString(platform::Hive::LocalMachine, L"\\Software\\Veltrane\\Quorvix", L"InstallDir",
                              L"C:\\Apps\\Quorvix\\");
  });
  m.Arguments(L"/LOG /QUIET");

  EXPECT_EQ(RunSetup(m.fake.platform), 3010);
  const std::vector<std::string> lines = LogLines(m);
  const std::string temp = platform::WideToUtf8(m.fake.files.tempPath);
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> expected = {
      "Setup started; switches: /LOG /QUIET",
      "Package loaded: version 2.1.7, 3 items, 3 files, without welcome picture",
      "Optional items take their default choice (quiet mode)",
      "Private folder \"@\" made",
      // the unpack line names the private folder; checked below
      "Item 1 \"quorvix.msi\", kind 2 (Windows Installer)",
      "Starting: msiexec /i \"@quorvix.msi\" /L*V \"C:\\ProgramData\\Veltrane\\Quorvix\\install.log\" /qn "
      "(program \"C:\\Windows\\system32\\msiexec.exe\")",
      "Ended with exit code 3010",
      "Item 1 \"quorvix.msi\", kind 2 (Windows Installer): installed, Windows Installer asks for a restart",
      "Item 2 \"extra.exe\", kind 1 (program): skipped, not selected",
      "Item 3 \"readme.txt\", kind 3 (copy)",
      "Item 3 \"readme.txt\", kind 3 (copy): copied to \"C:\\ProgramData\\Docs\\readme.txt\"",
      "Registry value written: HKEY_LOCAL_MACHINE\\Software\\Veltrane\\Quorvix \"Wine\" = 1",
      "Download offer skipped (quiet mode)",
      "Unpacked files deleted",
      "Message suppressed (quiet mode): \"All done\"",
      "Result: installed, a restart is needed; exit code 3010",
  };
  // The private unpack folder's name is random: compare with it filled in.
  std::vector<std::string> seen = lines;
  ASSERT_EQ(seen.size(), expected.size() + 1) << testing::PrintToString(lines);
  const std::string unpacked = seen[4];
  const std::string unpackedHead = "Unpacked 3 files into \"";
  EXPECT_TRUE(unpacked.starts_with(unpackedHead + temp)) << unpacked;
  const std::string privateFolder = unpacked.substr(unpackedHead.size(), unpacked.size() - unpackedHead.size() - 1);
  seen.erase(seen.begin() + 4);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string want = expected[i];
    if (const auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, privateFolder);
    EXPECT_EQ(seen[i], want);
  }
}

TEST(SetupLog, MessagesShownAndTheErrorBoxAreLogged) {
  struct Case {
    const char* name;
    std::wstring arguments;
    bool unpackFails;
    std::vector<std::string> tail;  // the log's last lines
  };
  const std::vector<Case> cases = {
      {"shown", L"/log", false,
       {"Unpacked files deleted", "Message shown: \"All done\"", "Result: installed; exit code 0"}},
      {"error box shown", L"/log", true, {"Error box shown: \"@\"", "Result: ended by an error; exit code 1"}},
      {"error box suppressed", L"/log /quiet", true,
       {"Error box suppressed (quiet mode): \"@\"", "Result: ended by an error; exit code 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRig m;
    m.Arguments(c.arguments);
    // Unpacking fails on the large packed file; the log's lines stay small.
    m.Install({.items = {TestItem{.name = "tool.exe", .padding = c.unpackFails ? 20000u : 0u}}});
    if (c.unpackFails) m.fake.files.failWriteAfter = 10000;
    RunSetup(m.fake.platform);
    std::vector<std::string> lines = LogLines(m);
    ASSERT_GE(lines.size(), c.tail.size());
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()));
    for (std::size_t i = 0; i < c.tail.size(); ++i) {
      if (c.tail[i].find('@') == std::string::npos) {
        EXPECT_EQ(lines[i], c.tail[i]);
      } else {
        EXPECT_TRUE(lines[i].starts_with(c.tail[i].substr(0, c.tail[i].find('@')))) << lines[i];
      }
    }
  }
}

TEST(SetupLog, QuietAdministratorRefusalLogsTheSuppressedQuestion) {
  RunRig m;
  m.Install({.flags = 2});
  m.Arguments(L"/QUIET /LOG");
  EXPECT_EQ(RunSetup(m.fake.platform), 740);
  const std::vector<std::string> lines = LogLines(m);
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[2], "Administrator rights missing");
  EXPECT_TRUE(lines[3].starts_with("Question suppressed (quiet mode), answered No: \"")) << lines[3];
  EXPECT_EQ(lines[4], "Result: administrator rights missing; exit code 740");
}

TEST(SetupLog, LoadFailuresAreLogged) {
  RunRig m;
  auto file = testing_support::MakeTestSetupFile({});
  file[8000 + 20] ^= 0x01;
  m.fake.files.AddFile(m.fake.session.modulePath, file);
  m.Arguments(L"/QUIET /LOG");
  EXPECT_EQ(RunSetup(m.fake.platform), 1620);
  EXPECT_EQ(LogLines(m), (std::vector<std::string>{
                             "Setup started; switches: /LOG /QUIET",
                             "Package not loaded: checksum mismatch",
                             "Message suppressed (quiet mode): \"CRC32 error! File corrupted!\"",
                             "Result: no usable package; exit code 1620",
                         }));
}

// Without the switch nothing is written; with it, the folder is made when
// missing. A log that cannot be created leaves the run as it would be.
TEST(SetupLog, WrittenOnlyWithTheSwitchAndNeverInTheWay) {
  struct Case {
    const char* name;
    std::wstring arguments;
    bool logLocked;
    bool noCommonAppData;
    bool written;
  };
  for (const Case& c : {Case{"no switch", L"/QUIET", false, false, false},
                        Case{"switch", L"/QUIET /LOG", false, false, true},
                        Case{"log cannot be created", L"/QUIET /LOG", true, false, false},
                        Case{"no common application data folder", L"/QUIET /LOG", false, true, false}}) {
    SCOPED_TRACE(c.name);
    RunRig m;
    m.Install({.items = {kMsi}});
    m.Arguments(c.arguments);
    if (c.logLocked) m.fake.files.locked.insert(fake::Lower(kLogPath));
    if (c.noCommonAppData) m.fake.files.specialFolders.erase(0x23);
    EXPECT_EQ(RunSetup(m.fake.platform), 0);
    EXPECT_EQ(m.fake.files.FileExists(kLogPath), c.written);
    for (const auto& [lower, file] : m.fake.files.files_) {
      if (!c.written) { EXPECT_FALSE(lower.ends_with(L"setup.log")) << file.path; }
    }
    ASSERT_EQ(m.fake.processes.launches.size(), 1u);
  }
}

}  // namespace
}  // namespace setup
