// The command-line switch test: the setup's own splitting rules, upper-
// casing and whole-parameter comparison.
#include <gtest/gtest.h>

#include <string>

#include "fake/fake_platform.h"
#include "setup/installer.h"
#include "setup/stored_texts.h"

namespace setup {
namespace {

TEST(HasSwitch, CommandLines) {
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
    fake::FakePlatform fx;
    fx.session.commandLine = c.commandLine;
    TDataModule1 installer(fx.platform);
    EXPECT_EQ(installer.HasSwitch(kLogSwitch), c.log);
    EXPECT_EQ(installer.HasSwitch(kUpdateSwitch), c.update);
    EXPECT_FALSE(installer.HasSwitch(kAdminSwitch));
  }
}

TEST(HasSwitch, UsesTheSystemUpperCasing) {
  fake::FakePlatform fx;
  fx.session.commandLine = L"setup.exe /noadmin";
  TDataModule1 installer(fx.platform);
  EXPECT_TRUE(installer.HasSwitch(kAdminSwitch));
  // A stored switch text with lower-case letters can never match.
  EXPECT_FALSE(installer.HasSwitch(Scrambled(L"/noadmin")));
}

}  // namespace
}  // namespace setup
