// The process runner: command line, exit code, and the message for a
// program that cannot be started.
#include "platform/wide_text.h"
#include "system/scrambled_text.h"
#include "system/stored_texts.h"
#include "system/process_runner.h"
#include "system_fixture.h"

namespace setup::system::test {
namespace {

TEST_F(SystemTest, RunAndWaitJoinsCommandAndParametersWithOneBlank) {
  fake.processes.ExitWith(L"msiexec", 1603);
  EXPECT_EQ(RunAndWait(os, log, info, L"msiexec", L"/i \"C:\\T\\q.msi\" /qn", 0, L"C:\\W\\system32\\msiexec.exe"), 1603u);
  EXPECT_EQ(RunAndWait(os, log, info, L"\"C:\\T\\tool.exe\"", L"", 0, L"C:\\T\\tool.exe"), 0u);

  ASSERT_EQ(fake.processes.launches.size(), 2u);
  EXPECT_EQ(fake.processes.launches[0].commandLine, L"msiexec /i \"C:\\T\\q.msi\" /qn");
  EXPECT_EQ(fake.processes.launches[0].application, L"C:\\W\\system32\\msiexec.exe");
  EXPECT_EQ(fake.processes.launches[0].showWindow, 0);
  EXPECT_EQ(fake.processes.launches[1].commandLine, L"\"C:\\T\\tool.exe\" ");  // the blank stays
  EXPECT_EQ(fake.processes.launches[1].application, L"C:\\T\\tool.exe");
  EXPECT_TRUE(fake.boxes.shown.empty());
}

TEST_F(SystemTest, RunAndWaitTellsTheUserOnceWhenAProgramCannotStartAndGivesOne) {
  fake.processes.FailToStart(L"missing.exe");
  EXPECT_EQ(RunAndWait(os, log, info, L"\"C:\\T\\missing.exe\"", L"/S", 5), 1u);

  ASSERT_EQ(fake.boxes.shown.size(), 1u);
  EXPECT_EQ(fake.boxes.shown[0].text, DescrambleText(kCannotStartProgram) + L"\"C:\\T\\missing.exe\"");
  EXPECT_EQ(fake.boxes.shown[0].caption, L"Info");
  EXPECT_EQ(fake.processes.launches.at(0).showWindow, 5);
}

TEST_F(SystemTest, RunAndWaitGivesOneWhenTheExitCodeCannotBeObtained) {
  fake.processes.rules.push_back({L"tool", {true, std::nullopt}, {}});
  EXPECT_EQ(RunAndWait(os, log, info, L"\"C:\\T\\tool.exe\"", L"", 0), 1u);
  EXPECT_TRUE(fake.boxes.shown.empty());
}

// A program named without its full path would be looked for beside the setup
// file and in the current folder first: it is never started.
TEST_F(SystemTest, RunAndWaitStartsOnlyProgramsNamedByTheirFullPath) {
  struct Case {
    const wchar_t* command;
    const wchar_t* application;
    bool started;
  };
  const Case cases[] = {
      {L"\"C:\\T\\tool.exe\"", L"", true},
      {L"\"\\\\server\\share\\tool.exe\"", L"", true},
      {L"c:\\T\\tool.exe", L"", true},
      {L"msiexec /i \"C:\\T\\q.msi\"", L"C:\\W\\system32\\msiexec.exe", true},
      {L"msiexec /i \"C:\\T\\q.msi\"", L"", false},
      {L"\"tool.exe\"", L"", false},
      {L"\"\\SetupPlugins.exe\"", L"", false},  // an empty install folder
      {L"\"C:tool.exe\"", L"", false},
      {L"\"C:\\T\\tool.exe\"", L"msiexec.exe", false},
      {L"", L"", false},
  };
  for (const Case& c : cases) {
    fake.processes.launches.clear();
    fake.boxes.shown.clear();
    const std::uint32_t code = RunAndWait(os, log, info, c.command, L"", 0, c.application);
    EXPECT_EQ(fake.processes.launches.size(), c.started ? 1u : 0u) << platform::WideToUtf8(c.command);
    EXPECT_EQ(code, c.started ? 0u : 1u) << platform::WideToUtf8(c.command);
    if (!c.started) {
      ASSERT_EQ(fake.boxes.shown.size(), 1u);
      EXPECT_EQ(fake.boxes.shown[0].text, DescrambleText(kCannotStartProgram) + c.command);
    }
  }
}

}  // namespace
}  // namespace setup::system::test
