// A setup file that cannot be read while the setup reads it (its network
// share or USB stick went away, it was cut short under the running setup)
// and a setup file replaced at its path after the program started, run from
// start-up on the fake platform: each ends as a damaged setup file does
// (the message, or 1620 in quiet mode), the log says what failed, no item
// runs and nothing unpacked stays behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_rig.h"
#include "setup/startup.h"
#include "system/stored_texts.h"

namespace setup {
namespace {

using testing_support::TestItem;
using testing_support::RunRig;
using testing_support::TestPackage;

constexpr wchar_t kLogPath[] = L"C:\\ProgramData\\Veltrane\\Quorvix\\setup.log";
constexpr std::uint64_t kProgramImageSize = 8000;  // the run package's program image

// Two files, the second several bzip2 blocks of varied bytes when packed.
TestPackage TwoFiles(std::uint32_t packMode) {
  return {.items = {TestItem{.name = "first.exe"}, TestItem{.name = "second.exe", .padding = 2'500'000}},
          .packMode = packMode};
}

struct Outcome {
  int code = 0;
  std::vector<std::wstring> seen;
  bool launched = false;
  std::vector<std::wstring> leftInTemp;  // files and folders
  std::string log;
};

// Runs the setup on `m` as it is prepared, with or without the quiet switch.
Outcome RunOn(RunRig& m, bool quiet) {
  m.Arguments(quiet ? L"/QUIET /LOG" : L"/LOG");
  Outcome o;
  o.code = RunSetup(m.fake.platform);
  o.seen = m.SeenByAPerson();
  o.launched = !m.fake.processes.launches.empty();
  o.leftInTemp = m.fake.files.FilesUnder(m.fake.files.tempPath);
  const std::wstring temp = fake::Lower(m.fake.files.tempPath);
  for (const auto& [lower, path] : m.fake.files.dirs_)
    if (lower.size() > temp.size() && lower.starts_with(temp)) o.leftInTemp.push_back(path);
  o.log = m.fake.files.ReadText(kLogPath).value_or("");
  return o;
}

// The damaged-file ending: the one message, or 1620 in quiet mode; the log
// holds `logged`; nothing ran and nothing is left in the temporary folder.
void ExpectUnreadable(const Outcome& o, bool quiet, const std::string& logged) {
  EXPECT_EQ(o.code, quiet ? 1620 : 0);
  if (quiet) {
    EXPECT_TRUE(o.seen.empty());
  } else {
    EXPECT_EQ(o.seen, std::vector<std::wstring>{L"box Info: " + system::DescrambleText(system::kPackageUnreadable)});
  }
  EXPECT_FALSE(o.launched);
  EXPECT_TRUE(o.leftInTemp.empty()) << testing::PrintToString(o.leftInTemp);
  EXPECT_NE(o.log.find(logged), std::string::npos) << o.log;
  EXPECT_NE(o.log.find("Result: no usable package; exit code " + std::string(quiet ? "1620" : "0")),
            std::string::npos)
      << o.log;
}

TEST(UnreadableSetupFile, AReadErrorWhileLoadingIsADamagedFile) {
  // From the file data on (read by the checksum), and only in the last
  // bytes (the trailer and the container).
  for (const std::uint32_t packMode : {1u, 0u}) {
    for (const bool atTheEnd : {false, true}) {
      for (const bool quiet : {true, false}) {
        SCOPED_TRACE(testing::Message() << "pack mode " << packMode << (atTheEnd ? ", the end" : ", the data")
                                        << (quiet ? ", quiet" : ""));
        RunRig m;
        m.Install(TwoFiles(packMode));
        const std::uint64_t size = m.fake.files.Read(m.fake.session.modulePath)->size();
        m.fake.files.failReadFrom[fake::Lower(m.fake.session.modulePath)] = atTheEnd ? size - 20 : kProgramImageSize + 10;
        ExpectUnreadable(RunOn(m, quiet), quiet,
                         "Package not loaded: unreadable or damaged (Cannot read c:\\downloads\\setup.exe at offset ");
      }
    }
  }
}

TEST(UnreadableSetupFile, AReadErrorWhileUnpackingEndsTheRunAndRemovesWhatWasUnpacked) {
  for (const std::uint32_t packMode : {1u, 0u}) {
    for (const bool quiet : {true, false}) {
      SCOPED_TRACE(testing::Message() << "pack mode " << packMode << (quiet ? ", quiet" : ""));
      RunRig m;
      m.Install(TwoFiles(packMode));
      m.fake.files.failReadsOnceCreatedUnder = fake::Lower(m.fake.files.tempPath);
      const Outcome o = RunOn(m, quiet);
      ExpectUnreadable(o, quiet,
                       "Unpacking stopped, the setup file could not be read: Cannot read c:\\downloads\\setup.exe at "
                       "offset ");
      EXPECT_NE(o.log.find("the device is no longer available"), std::string::npos) << o.log;
      EXPECT_EQ(o.log.find("Item "), std::string::npos) << o.log;
    }
  }
}

// The program was started from one file; another now lies at its path (the
// first renamed away, a forged one put in its place). The file at the path
// is never read as the package.
TEST(UnreadableSetupFile, AFileReplacedAtTheProgramsPathIsRefused) {
  for (const bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "quiet" : "with messages");
    RunRig m;
    m.Install({});
    m.fake.files.runningImage = m.fake.files.IdentityOf(m.fake.session.modulePath);
    m.fake.files.MoveFile(m.fake.session.modulePath, L"C:\\Downloads\\renamed.exe", false);
    m.Install({.items = {TestItem{.name = "forged.exe"}}});
    ExpectUnreadable(RunOn(m, quiet), quiet, "the file at the program's path is not the one it was started from");
  }
  // When the system cannot tell which file the program was started from,
  // the setup file is not trusted either.
  RunRig m;
  m.Install({});
  m.fake.files.runningImagePath = L"C:\\nowhere.exe";
  ExpectUnreadable(RunOn(m, true), true, "it cannot be told whether the file at the program's path");
}

}  // namespace
}  // namespace setup
