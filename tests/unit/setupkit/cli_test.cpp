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

// Runs setupkit with `args` inside `dir`, keeping stdout and stderr (a file,
// not a terminal).
struct FullRun {
  int exitCode;
  std::string out;
  std::string err;
};
FullRun RunToolFully(const TempFolder& dir, const std::string& args) {
  const std::string outFile = (dir / "stdout.txt").string(), errFile = (dir / "stderr.txt").string();
  const std::string command = "cd '" + dir.path().string() + "' && '" SETUPKIT_BINARY "' " + args + " >'" + outFile +
                              "' 2>'" + errFile + "'";
  const int status = std::system(command.c_str());
  const std::vector<std::uint8_t> out = ReadBytes(outFile), err = ReadBytes(errFile);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
          std::string(err.begin(), err.end())};
}

TEST(SetupkitCli, BuildReportsProgressSummaryWarningsAndVersion) {
  if (!std::filesystem::exists(SETUPKIT_BINARY)) GTEST_SKIP() << "setupkit not built";
  TempFolder dir;
  WriteBytes(dir / "stub.exe", FakeStub());
  WriteText(dir / "a.txt", std::string(3000, 'a'));
  WriteText(dir / "b.txt", "bb");
  WriteText(dir / "ok.toml", "[package]\ntitle = \"T\"\n[[item]]\nsource = \"a.txt\"\nkind = \"none\"\n"
                             "[[item]]\nsource = \"b.txt\"\nkind = \"none\"\n");
  WriteText(dir / "warn.toml", "[[item]]\nsource = \"a.txt\"\nkind = \"none\"\ncaption = \"never shown\"\n");

  // Not a terminal: a line per packed file on stderr, the table on stdout.
  const FullRun plain = RunToolFully(dir, "build ok.toml -o setup.exe --stub stub.exe");
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.err.find("packing 2 files, 3002 bytes\n"), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("packed item 1 (\"a.txt\"): 3000 -> "), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("packed item 2 (\"b.txt\"): 2 -> "), std::string::npos) << plain.err;
  EXPECT_TRUE(plain.out.starts_with("File             Size  Stored    Ratio  Block  Item\na.txt            3000 ")) << plain.out;
  // Files this small compress as well in the smallest block as in the largest.
  EXPECT_NE(plain.out.find("  100k     1\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("Total (2 files)  3002 "), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("Pack mode:  bzip2 (as the manifest asks)\n"), std::string::npos) << plain.out;
  const auto size = std::filesystem::file_size(dir / "setup.exe");
  EXPECT_NE(plain.out.find("Setup file: setup.exe, " + std::to_string(size) + " bytes, package checksum "),
            std::string::npos)
      << plain.out;

  // --quiet: nothing but errors and warnings; --json: the summary as JSON.
  const FullRun quiet = RunToolFully(dir, "build ok.toml -o setup.exe --stub stub.exe --quiet");
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  const FullRun json = RunToolFully(dir, "build ok.toml -o setup.exe --stub stub.exe --json --quiet");
  EXPECT_TRUE(json.out.starts_with("{\n  \"command\": \"build\",\n  \"ok\": true,\n  \"exit_code\": 0,\n"
                                   "  \"errors\": [],\n  \"warnings\": [],\n  \"result\": {\n  \"setup_file\": "
                                   "\"setup.exe\",\n  \"size\": " + std::to_string(size) + ",\n"))
      << json.out;
  EXPECT_NE(json.out.find("{\"name\": \"a.txt\", \"size\": 3000, \"stored_size\": "), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"block_size\": 1, \"item\": 1, \"source\": \"a.txt\"}"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"warnings\": []"), std::string::npos) << json.out;

  // Warnings go to stderr, exit 0; with --warnings-as-errors exit 1 and no file.
  const FullRun warned = RunToolFully(dir, "build warn.toml -o warned.exe --stub stub.exe --quiet");
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_EQ(warned.err,
            "setupkit: warning: warn.toml: package: no title; the welcome screen shows no product title [no-title]\n"
            "setupkit: warning: warn.toml:4:11: item 1 (\"a.txt\"): has a caption but is not optional; the caption "
            "shows only beside an optional item's tick box [caption-unused]\n");
  const FullRun strict = RunToolFully(dir, "build warn.toml -o strict.exe --stub stub.exe --warnings-as-errors");
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_NE(strict.err.find("setupkit: warn.toml: package: no title"), std::string::npos) << strict.err;
  EXPECT_NE(strict.err.find("setupkit: (warnings are errors: nothing written)\n"), std::string::npos) << strict.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "strict.exe"));

  // -o naming the manifest: refused, the manifest unchanged.
  const FullRun over = RunToolFully(dir, "build ok.toml -o ok.toml --stub stub.exe");
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_EQ(over.err, "setupkit: -o ok.toml names the manifest; the setup file must be written elsewhere\n");
  EXPECT_EQ(ReadBytes(dir / "ok.toml").size(), 102u);

  const FullRun version = RunToolFully(dir, "--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "setupkit 1.1.0\n");
  EXPECT_NE(RunToolFully(dir, "build --help").out.find("docs/manifest.md"), std::string::npos);
}

}  // namespace
}  // namespace setupkit
