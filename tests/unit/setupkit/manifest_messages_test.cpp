// What `setupkit build` says about manifests a person writes: file sets that
// match nothing, too much or clashing names; defines undefined, escaped or
// from the environment; files of the wrong kind; a byte order mark; unknown
// keys; TOML syntax errors; a stub that is no setup program. Each case is
// run through the executable and checked for its exact lines, exit code and
// the diagnostic codes of its --json document.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "setupkit_fixture.h"

namespace setupkit {
namespace {

namespace fs = std::filesystem;
using testing::FakeJpeg;
using testing::FakeMsi;
using testing::FakeProgram;
using testing::FakeStub;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs setupkit with `args` inside `dir`, `environment` ("NAME=VALUE ...") in front.
ToolRun RunTool(const TempFolder& dir, const std::string& args, const std::string& environment = "") {
  const std::string outFile = (dir / "stdout.txt").string();
  const std::string errFile = (dir / "stderr.txt").string();
  const std::string command = "cd '" + dir.path().string() + "' && " + environment + " '" SETUPKIT_BINARY "' " +
                              args + " >'" + outFile + "' 2>'" + errFile + "'";
  const int status = std::system(command.c_str());
  const std::vector<std::uint8_t> out = ReadBytes(outFile);
  const std::vector<std::uint8_t> err = ReadBytes(errFile);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
          std::string(err.begin(), err.end())};
}

// The files every case can name.
void WriteInputs(const TempFolder& dir) {
  WriteBytes(dir / "stub.exe", FakeStub());
  WriteBytes(dir / "app.exe", FakeProgram("app"));
  WriteBytes(dir / "product.msi", FakeMsi("product"));
  WriteText(dir / "readme.txt", "read me");
  WriteBytes(dir / "photo.jpg", FakeJpeg());
  fs::create_directories(dir / "data/sub");
  fs::create_directories(dir / "empty");
  WriteText(dir / "data/a.txt", "a");
  WriteText(dir / "data/sub/b.txt", "b");
  fs::create_directories(dir / "tree/one");
  fs::create_directories(dir / "tree/two");
  WriteText(dir / "tree/one/x.txt", "one");
  WriteText(dir / "tree/two/X.txt", "two");
  fs::create_directories(dir / "many");
  for (int i = 0; i < 120; ++i) WriteText(dir / ("many/f" + std::to_string(i) + ".txt"), std::to_string(i));
}

struct Case {
  const char* what;
  std::string manifest;
  std::string args;         // after "build setup.toml -o out.exe"
  std::string environment;  // in front of the command
  int exitCode;
  std::string err;          // the exact standard error
  std::string codes;        // the codes of --json's errors, then of its warnings, in order
};

const std::string kCopy = "kind = \"copy\"\nparameters = \"[APPDATAFOLDER]\\\\Q\"\n";

std::vector<Case> Cases() {
  return {
      {"set matching nothing", "[[item]]\nsource = \"data/*.dll\"\n" + kCopy, "", "", 1,
       "setupkit: setup.toml:2:10: item 1 (\"data/*.dll\"): source \"data/*.dll\" matches no file in ./data\n", "manifest-file-set"},
      {"set whose folder is missing", "[[item]]\nsource = \"nodata/**\"\n" + kCopy, "", "", 1,
       "setupkit: setup.toml:2:10: item 1 (\"nodata/**\"): source \"nodata/**\" matches no file: its folder "
       "./nodata does not exist\n", "manifest-file-set"},
      {"empty folder", "[[item]]\nsource = \"empty/\"\n" + kCopy, "", "", 1,
       "setupkit: setup.toml:2:10: item 1 (\"empty/\"): source \"empty/\" is a folder with no files (./empty)\n", "manifest-file-set"},
      {"set overflowing the package", "[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n[[item]]\nsource = \"many\"\n" + kCopy,
       "", "", 1,
       "setupkit: setup.toml:5:10: manifest: the items make 121 files; a package holds at most 100 (the file set "
       "\"many\" matches 120): install a larger tree from an MSI package (kind = \"msi\"; see \"Installing a folder "
       "tree\" in docs/manifest.md)\n", "manifest-file-set"},
      {"names clashing ignoring case", "[[item]]\nsource = \"tree/**\"\n" + kCopy, "", "", 1,
       "setupkit: setup.toml:2:10: item 1 (\"tree/two/X.txt\"): name is already used by item 1 (\"tree/one/x.txt\") "
       "for another source (\"tree/two/X.txt\" and \"tree/one/x.txt\"); both would unpack to the same file: the "
       "package's files are unpacked side by side into one folder, so their names must differ, ignoring letter case; "
       "a tree with repeated names belongs in an MSI (see \"Installing a folder tree\" in docs/manifest.md)\n", "manifest-duplicate-name"},
      {"name on a set", "[[item]]\nsource = \"data/*.txt\"\nname = \"x.txt\"\n" + kCopy, "", "", 1,
       "setupkit: setup.toml:3:8: item 1 (\"data/*.txt\"): name cannot be given for a file set (source "
       "\"data/*.txt\"): each of its files is unpacked under its own name\n", "manifest-file-set"},
      {"{dir} outside a set", "[[item]]\nsource = \"readme.txt\"\nkind = \"copy\"\nparameters = \"[APPDATAFOLDER]\\\\{dir}\"\n",
       "", "", 1,
       "setupkit: setup.toml:4:14: item 1 (\"readme.txt\"): parameters hold {dir}, which stands only in the target "
       "folder of a copy or copy-keep item whose source is a file set\n", "manifest-file-set"},
      {"define undefined", "[package]\nversion = \"${VERSION}\"\n[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n", "",
       "", 1,
       "setupkit: setup.toml:2:11: package: version ${VERSION} is not defined: give --define VERSION=VALUE or add it "
       "to [defines]\n", "manifest-undefined-define"},
      {"environment variable not set",
       "[package]\ntitle = \"Build ${env:QV_UNSET_VARIABLE}\"\n[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n", "", "",
       1,
       "setupkit: setup.toml:2:9: package: title ${env:QV_UNSET_VARIABLE}: the environment variable "
       "QV_UNSET_VARIABLE is not set\n", "manifest-unset-environment"},
      {"define without its brace", "[package]\ntitle = \"${VERSION\"\n[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n",
       "", "", 1,
       "setupkit: setup.toml:2:9: package: title \"${\" has no closing \"}\" (write $${ for a literal \"${\")\n", "manifest-value"},
      {"define from the command line, the environment and an escape",
       "[defines]\nVERSION = \"0.0.1\"\n[package]\nversion = \"${VERSION}\"\ntitle = \"Q ${env:QV_BUILD} $${x}\"\n"
       "[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n",
       "--define VERSION=2.3.4 -q", "QV_BUILD=77", 0, "", ""},
      {"malformed --define", "[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n", "--define 9X=1", "", 1,
       "setupkit: --define 9X=1: \"9X\" is no define name (a letter or _, then letters, digits and _)\n", "define-argument"},
      {"version with four parts", "[package]\nversion = \"1.2.3.4\"\n[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n",
       "", "", 1,
       "setupkit: setup.toml:2:11: package: version \"1.2.3.4\" has 4 parts; the setup file stores three, "
       "major.minor.build (0 to 65535 each; the version information shows them with 0 as its fourth part): write "
       "\"1.2.3\"\n", "manifest-value"},
      {"msi that is a text file", "[[item]]\nsource = \"readme.txt\"\nkind = \"msi\"\n", "", "", 1,
       "setupkit: setup.toml:2:10: item 1 (\"readme.txt\"): source \"readme.txt\" is not a Windows Installer package "
       "(every .msi is a compound file; this one is not): msiexec would refuse to open it and the item would fail\n", "manifest-wrong-kind"},
      {"run that is a picture", "[[item]]\nsource = \"photo.jpg\"\nkind = \"run\"\n", "", "", 1,
       "setupkit: setup.toml:2:10: item 1 (\"photo.jpg\"): source \"photo.jpg\" is not a Windows program (a PE "
       "image): the setup cannot start it; it shows \"The following program could not be started\" and counts the "
       "item as failed (with abort_on_failure the installation stops)\n", "manifest-wrong-kind"},
      {"placeholders in run parameters, one source twice",
       "[[item]]\nsource = \"app.exe\"\nkind = \"run\"\nparameters = \"/dir=%TEMP%\\\\x\"\n"
       "[[item]]\nsource = \"app.exe\"\nname = \"again.exe\"\nkind = \"run\"\nparameters = \"/to [PROGRAMFILESFOLDER]\"\n",
       "-q", "", 0,
       "setupkit: warning: setup.toml: package: no title; the welcome screen shows no product title [no-title]\n"
       "setupkit: warning: setup.toml:4:14: item 1 (\"app.exe\"): parameters \"/dir=%TEMP%\\x\" hold %TEMP%, which the "
       "setup passes to the program as written: it replaces folder placeholders only in the target folder of copy "
       "items and expands no environment variables [placeholder-in-parameters]\n"
       "setupkit: warning: setup.toml:9:14: item 2 (\"again.exe\"): parameters \"/to [PROGRAMFILESFOLDER]\" hold "
       "[PROGRAMFILESFOLDER], which the setup passes to the program as written: it replaces folder placeholders only "
       "in the target folder of copy items and expands no environment variables [placeholder-in-parameters]\n"
       "setupkit: warning: setup.toml:6:10: item 2 (\"again.exe\"): source \"app.exe\" is packed again (also item 1 "
       "(\"app.exe\")); the setup file holds its data twice [source-packed-twice]\n", "no-title placeholder-in-parameters placeholder-in-parameters source-packed-twice"},
      {"byte order mark", "\xEF\xBB\xBF[package]\ntitle = \"Q\"\n[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n",
       "-q", "", 0, "", ""},
      {"unknown key with its nearest", "[package]\ntitel = \"Q\"\n[[item]]\nsource = \"app.exe\"\nkidn = \"run\"\n", "",
       "", 1,
       "setupkit: setup.toml:2:9: package: unknown key \"titel\" (did you mean \"title\"?)\n"
       "setupkit: setup.toml:3:1: item 1 (\"app.exe\"): kind is missing (one of run, msi, copy, copy-keep, none)\n"
       "setupkit: setup.toml:5:8: item 1 (\"app.exe\"): unknown key \"kidn\" (did you mean \"kind\"?)\n", "manifest-unknown-key manifest-value manifest-unknown-key"},
      {"every error of an item, in line order",
       "[[item]]\nsource = \"readme.txt\"\nname = \"con.txt\"\nkind = \"exe\"\noptional = \"yes\"\n"
       "[package]\ntitle = \"" + std::string(50, 't') + "\"\n",
       "", "", 1,
       "setupkit: setup.toml:3:8: item 1 (\"con.txt\"): name \"con.txt\" is not a plain file name: it is a reserved "
       "device name of Windows\n"
       "setupkit: setup.toml:4:8: item 1 (\"con.txt\"): kind \"exe\" is not one of run, msi, copy, copy-keep, none\n"
       "setupkit: setup.toml:5:12: item 1 (\"con.txt\"): optional must be true or false\n"
       "setupkit: setup.toml:7:9: package: title is 50 bytes, the field holds 49\n", "manifest-value manifest-value manifest-value manifest-text"},
      {"unclosed quote", "[package]\ntitle = \"Quorvix\n[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n", "", "", 1,
       "setupkit: setup.toml:2:9: the quoted text is not closed on its line: end it with the same quote it begins "
       "with (a text runs over several lines only between triple quotes \"\"\")\n", "manifest-syntax"},
      {"missing equals sign", "[package]\ntitle \"Quorvix\"\n[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n", "", "", 1,
       "setupkit: setup.toml:2:7: a key must be followed by \"=\" and its value, as in title = \"Quorvix\"\n", "manifest-syntax"},
      {"value without quotes", "[[item]]\nsource = \"app.exe\"\nkind = run\n", "", "", 1,
       "setupkit: setup.toml:3:8: the value is not a quoted text, a number, true or false: put a text between double "
       "quotes, as in kind = \"run\"\n", "manifest-syntax"},
      {"stub that is no program", "[[item]]\nsource = \"app.exe\"\nkind = \"run\"\n", "--stub readme.txt", "", 1,
       // The manifest was read: its warnings come with the build's error.
       "setupkit: warning: setup.toml: package: no title; the welcome screen shows no product title [no-title]\n"
       "setupkit: stub readme.txt: not a Windows program (no PE image): give the setup program, setup-x86.exe or "
       "setup-x64.exe\n", "stub-invalid no-title"},
  };
}

TEST(SetupkitManifestMessages, ExactLinesPlacesAndExitCodes) {
  if (!fs::exists(SETUPKIT_BINARY)) GTEST_SKIP() << "setupkit not built";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    WriteInputs(dir);
    WriteText(dir / "setup.toml", c.manifest);
    const std::string stub = c.args.find("--stub") == std::string::npos ? " --stub stub.exe" : "";
    // --json leaves standard error as it is and puts the coded document on standard output.
    const ToolRun run = RunTool(dir, "build setup.toml -o out.exe --json" + stub + " " + c.args, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err, c.err);
    std::string codes;
    const std::regex code(R"re("code": "([a-z0-9-]+)")re");
    for (std::sregex_iterator m(run.out.begin(), run.out.end(), code), end; m != end; ++m) {
      codes += (codes.empty() ? "" : " ") + (*m)[1].str();
    }
    EXPECT_EQ(codes, c.codes) << run.out;
    EXPECT_EQ(fs::exists(dir / "out.exe"), c.exitCode == 0);
  }
}

}  // namespace
}  // namespace setupkit
