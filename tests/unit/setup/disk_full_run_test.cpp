// A disk that fills while the package's files are unpacked or copied, on the
// fake platform: at every write of the unpack and copy paths the run ends
// with one message naming the file and the system's reason, nothing of the
// package stays in the temporary folder, no later item runs, quiet mode
// ends with 1603 and the setup's log says where it stopped; a copy target
// that existed is never left half written. Other copy failures keep going.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "run_rig.h"
#include "setup/startup.h"

namespace setup {
namespace {

using testing_support::TestItem;
using testing_support::kSetupLogPath;
using testing_support::RunRig;
using testing_support::TestPackage;

constexpr wchar_t kDiskFull[] = L"There is not enough space on the disk.";
const std::wstring kNote = L"It failed\r\rThe setup could not write the file \"";

// Files and folders below `folder`.
std::vector<std::wstring> EntriesUnder(const fake::FakeFileSystem& files, const std::wstring& folder) {
  std::vector<std::wstring> entries = files.FilesUnder(folder);
  const std::wstring prefix = fake::Lower(folder);
  for (const auto& [lower, path] : files.dirs_) {
    if (lower.size() > prefix.size() && lower.starts_with(prefix)) entries.push_back(path);
  }
  return entries;
}

std::string SetupLog(const RunRig& m) { return m.fake.files.ReadText(kSetupLogPath).value_or(""); }

// A package whose first file needs several writes, then a program and a copy.
TestPackage UnpackPackage(std::uint32_t packMode) {
  return {.items = {TestItem{.name = "quorvix.msi", .kind = 2, .parameters = "/qn", .padding = 150000},
                    TestItem{.name = "tool.exe"},
                    TestItem{.name = "readme.txt", .kind = 3, .parameters = "C:\\Docs", .padding = 70000}},
          .packMode = packMode};
}

// How many writes unpacking the package takes when the disk has room.
std::size_t UnpackWrites(std::uint32_t packMode) {
  RunRig m;
  m.Install(UnpackPackage(packMode));
  m.Arguments(L"/QUIET");
  m.fake.files.diskFullVolume = m.fake.files.tempPath;
  m.fake.files.diskFullAtWrite = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(RunSetup(m.fake.platform), 0);
  return m.fake.files.volumeWrites;
}

class DiskFullWhileUnpacking : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(DiskFullWhileUnpacking, AtEveryWriteTheRunEndsCleanlyNamingTheFile) {
  const std::size_t writes = UnpackWrites(GetParam());
  ASSERT_GE(writes, 4u);
  RecordProperty("writes", std::to_string(writes));
  for (std::size_t at = 1; at <= writes; ++at) {
    for (const bool quiet : {true, false}) {
      SCOPED_TRACE("disk full at write " + std::to_string(at) + (quiet ? ", quiet" : ""));
      RunRig m;
      m.Install(UnpackPackage(GetParam()));
      m.Arguments(quiet ? L"/LOG /QUIET" : L"/LOG");
      const std::wstring temp = m.fake.files.tempPath;
      m.fake.files.diskFullVolume = temp;
      m.fake.files.diskFullAtWrite = at;

      EXPECT_EQ(RunSetup(m.fake.platform), quiet ? 1603 : 0);
      EXPECT_TRUE(m.fake.processes.launches.empty());
      EXPECT_TRUE(EntriesUnder(m.fake.files, temp).empty());
      EXPECT_FALSE(m.fake.files.DirectoryExists(L"C:\\Docs"));
      if (quiet) {
        EXPECT_TRUE(m.SeenByAPerson().empty());
      } else {
        ASSERT_EQ(m.fake.boxes.shown.size(), 1u);
        const std::wstring& text = m.fake.boxes.shown[0].text;
        EXPECT_TRUE(text.starts_with(kNote + temp + L"QvxSetup-")) << text;
        EXPECT_TRUE(text.ends_with(std::wstring(L"\": ") + kDiskFull)) << text;
      }
      const std::string log = SetupLog(m);
      EXPECT_NE(log.find("  Unpacking stopped, the disk is full: Cannot write file \"C:\\Users\\tester\\AppData\\"
                         "Local\\Temp\\QvxSetup-"),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("There is not enough space on the disk. (error 112)\r\n"), std::string::npos) << log;
      EXPECT_EQ(log.find("Item "), std::string::npos) << log;
      EXPECT_NE(log.find("Result: installation failed; exit code " + std::string(quiet ? "1603" : "0")),
                std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StoredAndPacked, DiskFullWhileUnpacking, ::testing::Values(0u, 1u),
                         [](const auto& info) { return info.param == 1 ? "Packed" : "Stored"; });

// One copy item onto a disk that is full, followed by a program item.
struct CopyCase {
  const char* name;
  std::uint32_t kind;
  const char* existing;  // the target's contents before the run; nullptr: no target
  bool stops;            // the run stops at the copy
  const char* after;     // the target's contents after the run; nullptr: no target
};

TEST(DiskFullWhileCopying, TheTargetStaysWholeAndTheRunStopsOnlyWhenSomethingHadToBeWritten) {
  const std::vector<CopyCase> cases = {
      {"copy over an existing file", 3, "old contents", true, "old contents"},
      {"copy to a new file", 3, nullptr, true, nullptr},
      {"copy-keep to a new file", 4, nullptr, true, nullptr},
      {"copy-keep onto an existing file: nothing to write", 4, "old contents", false, "old contents"},
  };
  for (const CopyCase& c : cases) {
    for (const bool quiet : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (quiet ? ", quiet" : ""));
      RunRig m;
      m.Install({.items = {TestItem{.name = "codec.dll", .kind = c.kind, .parameters = "C:\\Target", .padding = 5000},
                           TestItem{.name = "tool.exe"}}});
      m.Arguments(quiet ? L"/LOG /QUIET" : L"/LOG");
      m.fake.files.AddDirectory(L"C:\\Target");
      if (c.existing) m.fake.files.AddFile(L"C:\\Target\\codec.dll", std::string(c.existing));
      m.fake.files.diskFullVolume = L"C:\\Target";
      m.fake.files.diskFullAtWrite = 1;

      EXPECT_EQ(RunSetup(m.fake.platform), c.stops ? (quiet ? 1603 : 0) : 0);
      EXPECT_EQ(m.fake.files.ReadText(L"C:\\Target\\codec.dll"),
                c.after ? std::optional<std::string>(c.after) : std::nullopt);
      EXPECT_EQ(EntriesUnder(m.fake.files, L"C:\\Target\\").size(), c.after ? 1u : 0u);
      EXPECT_EQ(m.fake.processes.launches.size(), c.stops ? 0u : 1u);
      EXPECT_TRUE(EntriesUnder(m.fake.files, m.fake.files.tempPath).empty());
      if (!quiet) {
        ASSERT_EQ(m.fake.boxes.shown.size(), 1u);
        EXPECT_EQ(m.fake.boxes.shown[0].text,
                  c.stops ? kNote + L"C:\\Target\\codec.dll\": " + kDiskFull : std::wstring(L"All done"));
      }
      if (c.stops) {
        const std::string log = SetupLog(m);
        EXPECT_NE(log.find("Item 1 \"codec.dll\", kind " + std::to_string(c.kind)), std::string::npos) << log;
        EXPECT_NE(log.find(": copy failed, the installation stops: Cannot copy to \"C:\\Target\\codec.dll.~"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Item 2"), std::string::npos) << log;
      }
    }
  }
}

// A copy that merely fails is no error and leaves no temporary file behind;
// a replaced target is replaced whole.
TEST(CopyItems, AFailedCopyLeavesTheTargetAsItWasAndGoesOn) {
  struct Case {
    const char* name;
    bool locked;
    const char* after;
  };
  for (const Case& c : {Case{"target in use", true, "old contents"}, Case{"replaced", false, "contents of codec.dll"}}) {
    SCOPED_TRACE(c.name);
    RunRig m;
    m.Install({.items = {TestItem{.name = "codec.dll", .kind = 3, .parameters = "C:\\Target"},
                         TestItem{.name = "tool.exe"}}});
    m.fake.files.AddFile(L"C:\\Target\\codec.dll", std::string("old contents"));
    if (c.locked) m.fake.files.locked.insert(L"c:\\target\\codec.dll");

    EXPECT_EQ(RunSetup(m.fake.platform), 0);
    EXPECT_EQ(m.fake.files.ReadText(L"C:\\Target\\codec.dll"), c.after);
    EXPECT_EQ(EntriesUnder(m.fake.files, L"C:\\Target\\").size(), 1u);
    EXPECT_EQ(m.fake.processes.launches.size(), 1u);
    ASSERT_EQ(m.fake.boxes.shown.size(), 1u);
    EXPECT_EQ(m.fake.boxes.shown[0].text, L"All done");
  }
}

}  // namespace
}  // namespace setup
