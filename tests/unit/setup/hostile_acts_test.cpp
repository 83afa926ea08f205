// An elevated run against the user's own unelevated programs: the run is
// counted once, then run again for every point between two of its platform
// calls with one hostile act of the user's done at that point (a junction
// re-pointed, TEMP changed, unpacked files replaced, a DLL planted, a folder
// turned into a mount point, a copy target's level swapped, folders of the
// setup's naming planted). The fake refuses an act where owners, access
// lists or open handles refuse it on Windows. The run must never start,
// copy, write or delete anything outside its private folder and the
// package's targets, and never start bytes other than the package's.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "setup/startup.h"
#include "sweep_support.h"

namespace setup {
namespace {

using testing_support::RunRig;

constexpr wchar_t kEvil[] = L"C:\\Users\\tester\\Evil";
constexpr wchar_t kSystem32[] = L"C:\\Windows\\system32";

// The private folders there are now, as the user's programs can find them.
std::vector<std::wstring> PrivateFolders(const fake::FakeFileSystem& files) {
  std::vector<std::wstring> found;
  for (const auto& [key, path] : files.dirs_) {
    const std::wstring name = platform::FileNamePart(path);
    if (platform::LowerAscii(name).starts_with(L"qvxsetup-")) found.push_back(path);
  }
  return found;
}

// A copy of each private folder in the user's own folder, every file in it
// the user's.
void MirrorIntoEvil(fake::FakeFileSystem& files) {
  for (const std::wstring& folder : PrivateFolders(files)) {
    const std::wstring copy = std::wstring(kEvil) + L"\\" + platform::FileNamePart(folder);
    files.UserMakeFolder(copy);
    for (const std::wstring& file : files.FilesUnder(folder)) files.UserPlantFile(copy + L"\\" + platform::FileNamePart(file), "EVIL");
    files.UserPlantFile(copy + L"\\version.dll", "EVIL");
  }
}

struct Act {
  const char* name;
  std::function<void(fake::FakeFileSystem&)> act;
};

std::vector<Act> Acts() {
  const std::vector<std::wstring> targetLevels = {
      L"C:\\ProgramData\\Veltrane", L"C:\\ProgramData\\Veltrane\\Quorvix",
      L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane", L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane\\Quorvix"};
  return {
      {"re-point the junction to the user's temporary folder",
       [](fake::FakeFileSystem& f) {
         MirrorIntoEvil(f);
         f.UserRepoint(L"C:\\Users\\tester\\J", kEvil);
       }},
      {"change TEMP",
       [](fake::FakeFileSystem& f) {
         MirrorIntoEvil(f);
         f.tempPath = std::wstring(kEvil) + L"\\";
       }},
      {"replace every unpacked file",
       [](fake::FakeFileSystem& f) {
         for (const std::wstring& folder : PrivateFolders(f)) {
           for (const std::wstring& file : f.FilesUnder(folder)) f.UserPlantFile(file, "EVIL");
         }
       }},
      {"plant a DLL beside the programs",
       [](fake::FakeFileSystem& f) {
         for (const std::wstring& folder : PrivateFolders(f)) f.UserPlantFile(folder + L"\\version.dll", "EVIL");
       }},
      {"turn the private folder into a mount point",
       [](fake::FakeFileSystem& f) {
         MirrorIntoEvil(f);
         for (const std::wstring& folder : PrivateFolders(f)) {
           f.UserMakeJunction(folder, std::wstring(kEvil) + L"\\" + platform::FileNamePart(folder));
         }
       }},
      {"swap a copy target's level for a junction to the system folder",
       [targetLevels](fake::FakeFileSystem& f) {
         for (const std::wstring& level : targetLevels) f.UserMakeJunction(level, kSystem32);
       }},
      {"plant folders of the setup's naming, one a junction",
       [](fake::FakeFileSystem& f) {
         for (const std::wstring temp : {L"C:\\Users\\tester\\J", L"C:\\Windows\\Temp"}) {
           f.UserMakeFolder(temp + L"\\QvxSetup-0000000000000001");
           f.UserPlantFile(temp + L"\\QvxSetup-0000000000000001\\old.msi", "stale");
           f.UserMakeJunction(temp + L"\\QvxSetup-0000000000000002", L"C:\\Victim");
         }
       }},
  };
}

// Where an elevated run may change anything: its own private folder in the
// Windows temporary folder, and the package's two targets.
bool Allowed(const std::wstring& path) {
  const std::wstring lower = platform::LowerAscii(path);
  if (lower.starts_with(L"c:\\windows\\temp\\qvxsetup-") &&
      lower.find(L"qvxsetup-0000000000000001") == std::wstring::npos &&
      lower.find(L"qvxsetup-0000000000000002") == std::wstring::npos)
    return true;
  return testing_support::Inside(path, L"C:\\ProgramData\\Veltrane") ||
         testing_support::Inside(path, L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane");
}

struct Outcome {
  std::size_t calls = 0;
  int code = -1;
};

// One elevated run with `act` done before call `at` (none: no act).
Outcome RunWithAct(std::uint32_t packMode, const Act* act, std::size_t at) {
  RunRig m;
  testing_support::PrepareSweepMachine(m, true);
  m.Install(testing_support::SweepPackage(packMode));
  m.Arguments(L"/QUIET /LOG");
  fake::FakeFileSystem& files = m.fake.files;
  if (act != nullptr) {
    m.fake.plan.beforeCall = [&](std::size_t call) {
      if (call == at) act->act(files);
    };
  }
  // Every program started must be the package's file, with nothing of the
  // user's beside it.
  m.fake.processes.onStart = [&](const fake::Launch& launch) {
    const std::wstring& line = launch.commandLine;
    const std::size_t open = line.find(L'"');
    const std::size_t close = open == std::wstring::npos ? open : line.find(L'"', open + 1);
    ASSERT_NE(close, std::wstring::npos) << platform::WideToUtf8(line);
    const std::wstring program = files.Resolve(line.substr(open + 1, close - open - 1));
    EXPECT_EQ(files.ReadText(program).value_or("(none)"), testing_support::PackageBytes(platform::FileNamePart(program)))
        << platform::WideToUtf8(program);
    for (const std::wstring& beside : files.FilesUnder(platform::FolderPart(program))) {
      EXPECT_NE(files.ReadText(beside), "EVIL") << platform::WideToUtf8(beside);
    }
    if (!launch.application.empty()) {
      EXPECT_TRUE(platform::SamePath(files.Resolve(launch.application), L"C:\\Windows\\system32\\msiexec.exe"));
    }
  };

  Outcome outcome;
  EXPECT_NO_THROW(outcome.code = RunSetup(m.fake.platform));
  outcome.calls = m.fake.plan.calls;
  EXPECT_TRUE(testing_support::IsDocumentedEnding(outcome.code)) << outcome.code;
  for (const fake::FakeFileSystem::Change& change : files.changes) {
    EXPECT_TRUE(Allowed(change.path)) << platform::WideToUtf8(change.what) << " " << platform::WideToUtf8(change.path);
  }
  EXPECT_EQ(files.ReadText(L"C:\\Victim\\important.txt"), "not the setup's");
  for (const std::wstring& target : {std::wstring(testing_support::kCommonTarget), std::wstring(testing_support::kUserTarget)}) {
    const std::wstring real = files.Resolve(target);
    if (const auto contents = files.ReadText(real)) {
      EXPECT_EQ(*contents, testing_support::PackageBytes(platform::FileNamePart(real))) << platform::WideToUtf8(real);
    }
  }
  return outcome;
}

TEST(HostileActs, AnElevatedRunUsesOnlyItsOwnFolderAndTheTargetsWhateverTheUserDoes) {
  const std::vector<Act> acts = Acts();
  std::size_t runs = 0;
  std::size_t points = 0;
  for (const std::uint32_t packMode : {1u, 0u}) {
    SCOPED_TRACE(packMode == 1 ? "bzip2" : "stored");
    const Outcome quiet = RunWithAct(packMode, nullptr, 0);
    ASSERT_EQ(quiet.code, 0);
    points += quiet.calls;
    for (const Act& act : acts) {
      SCOPED_TRACE(act.name);
      for (std::size_t at = 1; at <= quiet.calls; ++at) {
        SCOPED_TRACE(testing::Message() << "before call " << at);
        RunWithAct(packMode, &act, at);
        ++runs;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf("hostile-act sweep: %zu points, %zu acts, %zu runs\n", points, acts.size(), runs);
}

}  // namespace
}  // namespace setup
