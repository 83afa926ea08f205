// The setupkit executable's exit codes: 0 success, 1 failure with a message
// on stderr, 2 usage error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "setupkit_fixture.h"

namespace setupkit {
namespace {

using testing::FakeStub;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

struct ToolRun {
  int exitCode;
  std::string err;
};

// Runs setupkit with `args` (already shell-quoted) inside `dir`.
ToolRun RunTool(const TempFolder& dir, const std::string& args) {
  const std::string errFile = (dir / "stderr.txt").string();
  const std::string command = "cd '" + dir.path().string() + "' && '" SETUPKIT_BINARY "' " + args +
                              " >/dev/null 2>'" + errFile + "'";
  const int status = std::system(command.c_str());
  const std::vector<std::uint8_t> err = ReadBytes(errFile);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end())};
}

TEST(SetupkitCli, ExitCodes) {
  if (!std::filesystem::exists(SETUPKIT_BINARY)) GTEST_SKIP() << "setupkit not built";
  TempFolder dir;
  WriteBytes(dir / "stub.exe", FakeStub());
  WriteText(dir / "a.txt", "hello");
  WriteText(dir / "ok.toml", "[[item]]\nsource = \"a.txt\"\nkind = \"copy\"\nparameters = \"[APPDATAFOLDER]\"\n");
  WriteText(dir / "bad.toml", "[[item]]\nsource = \"a.txt\"\nkind = \"copy\"\ncolour = \"red\"\n");

  EXPECT_EQ(RunTool(dir, "build ok.toml -o setup.exe --stub stub.exe").exitCode, 0);
  EXPECT_EQ(RunTool(dir, "verify setup.exe").exitCode, 0);
  EXPECT_EQ(RunTool(dir, "inspect --json setup.exe").exitCode, 0);
  EXPECT_EQ(RunTool(dir, "extract setup.exe -d out").exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "out/a.txt"), ReadBytes(dir / "a.txt"));

  const ToolRun refused = RunTool(dir, "build bad.toml -o bad.exe --stub stub.exe");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("item 1 (\"a.txt\"): unknown key \"colour\""), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.exe"));

  const ToolRun notSetup = RunTool(dir, "verify stub.exe");
  EXPECT_EQ(notSetup.exitCode, 1);
  EXPECT_NE(notSetup.err.find("no package trailer"), std::string::npos) << notSetup.err;

  EXPECT_EQ(RunTool(dir, "").exitCode, 2);
  EXPECT_EQ(RunTool(dir, "build ok.toml").exitCode, 2) << "missing -o";
  EXPECT_EQ(RunTool(dir, "build ok.toml -o x.exe --arch arm").exitCode, 2);
  EXPECT_EQ(RunTool(dir, "frobnicate").exitCode, 2);
}

}  // namespace
}  // namespace setupkit
