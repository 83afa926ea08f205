// The process runner: command line, exit code, and the message for a
// program that cannot be started.
#include "setup/scrambled_text.h"
#include "setup/stored_texts.h"
#include "system_fixture.h"

namespace setup::test {
namespace {

TEST_F(SystemTest, RunAndWaitJoinsCommandAndParametersWithOneBlank) {
  fake.processes.ExitWith(L"msiexec", 1603);
  EXPECT_EQ(Installer().RunAndWait(L"msiexec", L"/i \"C:\\T\\q.msi\" /qn", 0), 1603u);
  EXPECT_EQ(Installer().RunAndWait(L"\"C:\\T\\tool.exe\"", L"", 0, L"C:\\T\\tool.exe"), 0u);

  ASSERT_EQ(fake.processes.launches.size(), 2u);
  EXPECT_EQ(fake.processes.launches[0].commandLine, L"msiexec /i \"C:\\T\\q.msi\" /qn");
  EXPECT_EQ(fake.processes.launches[0].application, L"");
  EXPECT_EQ(fake.processes.launches[0].showWindow, 0);
  EXPECT_EQ(fake.processes.launches[1].commandLine, L"\"C:\\T\\tool.exe\" ");  // the blank stays
  EXPECT_EQ(fake.processes.launches[1].application, L"C:\\T\\tool.exe");
  EXPECT_TRUE(fake.boxes.shown.empty());
}

TEST_F(SystemTest, RunAndWaitTellsTheUserOnceWhenAProgramCannotStartAndGivesOne) {
  fake.processes.FailToStart(L"missing.exe");
  EXPECT_EQ(Installer().RunAndWait(L"\"C:\\T\\missing.exe\"", L"/S", 5), 1u);

  ASSERT_EQ(fake.boxes.shown.size(), 1u);
  EXPECT_EQ(fake.boxes.shown[0].text, DescrambleText(kCannotStartProgram) + L"\"C:\\T\\missing.exe\"");
  EXPECT_EQ(fake.boxes.shown[0].caption, L"Info");
  EXPECT_EQ(fake.processes.launches.at(0).showWindow, 5);
}

TEST_F(SystemTest, RunAndWaitGivesOneWhenTheExitCodeCannotBeObtained) {
  fake.processes.rules.push_back({L"tool", {true, std::nullopt}, {}});
  EXPECT_EQ(Installer().RunAndWait(L"tool", L"", 0), 1u);
  EXPECT_TRUE(fake.boxes.shown.empty());
}

}  // namespace
}  // namespace setup::test
