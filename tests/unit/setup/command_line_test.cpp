// The command line: the setup's own splitting rules, upper-casing and
// whole-parameter comparison, read once into the run's switches; the log's
// list of switches, the help switch and the exit code of every ending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/wide_text.h"
#include "run_rig.h"
#include "setup/command_line.h"
#include "setup/exit_codes.h"
#include "setup/startup.h"

namespace setup {
namespace {

using testing_support::RunRig;

Switches Read(const std::wstring& commandLine) {
  fake::FakePlatform fx;
  fx.session.commandLine = commandLine;
  return ReadSwitches(fx.session);
}

TEST(Switches, CommandLines) {
  struct Case {
    std::wstring commandLine;
    bool log;
    bool update;
  };
  const Case cases[] = {
      {L"\"C:\\Downloads\\setup.exe\"", false, false},
      {L"", false, false},
      {L"setup.exe /LOG", true, false},
      {L"setup.exe /log", true, false},                       // upper-cased before comparing
      {L"setup.exe /Update /LOG", true, true},
      {L"setup.exe   /UPDATE\t\r\n", false, true},            // control characters separate
      {L"setup.exe\x01/LOG", true, false},
      {L"setup.exe /LOGX", false, false},                     // partial matches do not count
      {L"setup.exe X/LOG", false, false},
      {L"setup.exe -LOG LOG", false, false},
      {L"setup.exe \"/LOG\"", true, false},                   // quotes are dropped
      {L"setup.exe /\"LO\"G", true, false},
      {L"setup.exe \"/LOG /UPDATE\"", false, false},          // a quoted blank joins
      {L"setup.exe \"\"/LOG", true, false},                   // "" where a parameter begins is skipped
      {L"setup.exe \"\" \"\" /UPDATE", false, true},
      {L"setup.exe /LOG\"\"", true, false},                   // an empty quoted stretch adds nothing
      {L"/LOG", false, false},                                // parameter 0 is the program
      {L"\"C:\\My Setups\\setup.exe\" /LOG", true, false},
      {L"\"C:\\My Setups\\/LOG\" x", false, false},
      {L"setup.exe \"/LOG", true, false},                     // an unclosed quote runs to the end
      {L"setup.exe /UPDATE", false, true},
      {std::wstring(L"setup.exe /LO") + L'\0' + L"G /UPDATE", false, false},  // NUL ends the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.commandLine));
    const Switches s = Read(c.commandLine);
    EXPECT_EQ(s.Log, c.log);
    EXPECT_EQ(s.Update, c.update);
    EXPECT_FALSE(s.NoAdmin);
    EXPECT_FALSE(s.Quiet);
    EXPECT_FALSE(s.Help);
  }
}

TEST(Switches, UsesTheSystemUpperCasing) {
  EXPECT_TRUE(Read(L"setup.exe /noadmin").NoAdmin);
  EXPECT_TRUE(Read(L"setup.exe /help").Help);
}

// Each switch is told apart, the two help forms agree, and everything else
// is kept, as given and in order, for the log.
TEST(Switches, EverySwitchAndTheLogsList) {
  struct Case {
    std::wstring arguments;
    bool noAdmin, log, update, quiet, help;
    std::wstring described;
  };
  const Case cases[] = {
      {L"", false, false, false, false, false, L"none"},
      {L"/QUIET /LOG", false, true, false, true, false, L"/LOG /QUIET"},
      {L"/noadmin /update", true, false, true, false, false, L"/NOADMIN /UPDATE"},
      {L"/?", false, false, false, false, true, L"/HELP"},
      {L"/Help /?", false, false, false, false, true, L"/HELP"},
      {L"/S /LOG", false, true, false, false, false, L"/LOG /S (ignored)"},
      {L"/VERYSILENT /SUPPRESSMSGBOXES -q /quiet", false, false, false, true, false,
       L"/QUIET /VERYSILENT (ignored) /SUPPRESSMSGBOXES (ignored) -q (ignored)"},
      {L"/H /HELPME ?", false, false, false, false, false, L"/H (ignored) /HELPME (ignored) ? (ignored)"},
      {L"\"/D=C:\\My Apps\"", false, false, false, false, false, L"/D=C:\\My Apps (ignored)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Switches s = Read(L"setup.exe " + c.arguments);
    EXPECT_EQ(s.NoAdmin, c.noAdmin);
    EXPECT_EQ(s.Log, c.log);
    EXPECT_EQ(s.Update, c.update);
    EXPECT_EQ(s.Quiet, c.quiet);
    EXPECT_EQ(s.Help, c.help);
    EXPECT_EQ(DescribeSwitches(s), c.described);
  }
}

// The help box names every switch on a line of its own.
TEST(Switches, HelpTextListsEverySwitch) {
  const std::wstring text = HelpText();
  for (const wchar_t* line : {L"\r/NOADMIN\t", L"\r/LOG\t", L"\r/UPDATE\t", L"\r/QUIET\t", L"\r/? or /HELP\t"}) {
    EXPECT_NE(text.find(line), std::wstring::npos) << testing::PrintToString(std::wstring(line));
  }
}

// The help switch shows the one box (none in quiet mode), reads nothing of
// the package, installs nothing and ends with exit code 0.
TEST(Switches, HelpEndsTheRunWithNothingInstalled) {
  struct Case {
    const wchar_t* arguments;
    std::size_t boxes;
  };
  for (const Case& c : {Case{L"/?", 1}, Case{L"/help /update", 1}, Case{L"/QUIET /?", 0}, Case{L"/? /LOG", 1}}) {
    SCOPED_TRACE(testing::Message() << c.arguments);
    RunRig m;
    m.Install({});
    m.Arguments(c.arguments);
    EXPECT_EQ(RunSetup(m.fake.platform), 0);
    ASSERT_EQ(m.fake.boxes.shown.size(), c.boxes);
    if (c.boxes == 1) {
      EXPECT_EQ(m.fake.boxes.shown[0].text, HelpText());
      EXPECT_EQ(m.fake.boxes.shown[0].caption, L"Info");
    }
    EXPECT_TRUE(m.fake.processes.launches.empty());
    EXPECT_TRUE(m.fake.files.FilesUnder(m.fake.files.tempPath).empty());
    EXPECT_TRUE(m.fake.session.sleeps.empty());
  }
}

// Every ending and its exit code, with and without the quiet switch.
TEST(ExitCodes, EveryEnding) {
  struct Case {
    RunEnd end;
    int plain, quiet;
  };
  for (const Case& c : {Case{RunEnd::Installed, 0, 0}, Case{RunEnd::InstalledRestartNeeded, 0, 3010},
                        Case{RunEnd::AdminRequired, 0, 740}, Case{RunEnd::InstallFailed, 0, 1603},
                        Case{RunEnd::PackageUnusable, 0, 1620}, Case{RunEnd::Abandoned, 0, 1},
                        Case{RunEnd::Refused, 0, 1}, Case{RunEnd::HelpShown, 0, 0}, Case{RunEnd::Error, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << platform::WideToUtf8(Describe(c.end)));
    EXPECT_EQ(ExitCode(c.end, false), c.plain);
    EXPECT_EQ(ExitCode(c.end, true), c.quiet);
  }
}

}  // namespace
}  // namespace setup
