// Every platform call of a whole run, failed in turn: a standard run
// (program, Windows Installer package, two copies; stored and bzip2
// package; elevated and not; quiet and with windows) is counted once, then
// run again once for each of its calls with that call failing as the system
// fails it (access denied, disk full, a sharing violation, not found). Each
// run must end in one of the documented ways, leave no exception escaping,
// nothing in or of the private folder, and no copy target half written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/startup.h"
#include "sweep_support.h"

namespace setup {
namespace {

using testing_support::RunRig;

struct Scenario {
  const char* name;
  bool elevated;
  std::uint32_t packMode;
  const wchar_t* arguments;
};

// The calls whose failure leaves a file or folder where it is by design: a
// file that cannot be deleted stays, and so does the folder holding it.
bool FailureKeepsFiles(const std::wstring& call) {
  for (const wchar_t* kind : {L"DeleteFile", L"RemoveDirectory", L"HeldFolder::DeleteEntry",
                              L"HeldFolder::DeleteWhenReleased"}) {
    if (call.starts_with(kind)) return true;
  }
  return false;
}

// Runs `scenario` with call `failAt` failing (none: no call fails); checks
// the ending and what is left; returns the calls the run made.
std::vector<std::wstring> RunAndCheck(const Scenario& scenario, std::optional<std::size_t> failAt) {
  RunRig m;
  testing_support::PrepareSweepMachine(m, scenario.elevated);
  m.Install(testing_support::SweepPackage(scenario.packMode));
  m.Arguments(scenario.arguments);
  const auto before = testing_support::AllFiles(m.fake.files);
  m.fake.plan.record = true;
  m.fake.plan.failAt = failAt;

  int code = -1;
  EXPECT_NO_THROW(code = RunSetup(m.fake.platform));
  const std::vector<std::wstring> calls = m.fake.plan.names;
  const std::wstring failed = failAt && *failAt <= calls.size() ? calls[*failAt - 1] : L"";
  SCOPED_TRACE(testing::Message() << "failed call " << (failAt ? *failAt : 0) << ": " << platform::WideToUtf8(failed));
  EXPECT_TRUE(testing_support::IsDocumentedEnding(code)) << code;
  if (!failAt) {
    EXPECT_EQ(code, 0);
  }
  // The log tells how the run went, unless the failed call was one of those
  // that make the log itself (its folder and its file) or find its folder.
  const bool logCall = failed.find(L"ProgramData") != std::wstring::npos || failed.starts_with(L"SpecialFolder");
  if (!logCall) {
    EXPECT_TRUE(m.fake.files.FileExists(testing_support::kSweepLog));
  }
  // Nothing of the private folder, no temporary copy; every new file is the
  // log or a complete copy target.
  const bool keeps = FailureKeepsFiles(failed);
  for (const auto& [key, path] : m.fake.files.dirs_) {
    if (!keeps) {
      EXPECT_FALSE(testing_support::InAPrivateFolder(path)) << platform::WideToUtf8(path);
    }
  }
  for (const auto& [key, contents] : testing_support::AllFiles(m.fake.files)) {
    if (before.count(key)) {
      EXPECT_EQ(before.at(key), contents) << platform::WideToUtf8(key);
      continue;
    }
    if (keeps && testing_support::InAPrivateFolder(key)) continue;
    if (key == platform::LowerAscii(testing_support::kSweepLog)) continue;
    if (key == platform::LowerAscii(testing_support::kCommonTarget)) {
      EXPECT_EQ(contents, testing_support::PackageBytes(L"codec.dll"));
    } else if (key == platform::LowerAscii(testing_support::kUserTarget)) {
      EXPECT_EQ(contents, testing_support::PackageBytes(L"user.cfg"));
    } else {
      ADD_FAILURE() << "left behind: " << platform::WideToUtf8(key);
    }
  }
  return calls;
}

TEST(FailingCalls, EveryCallOfAWholeRunFailedInTurnEndsInADocumentedWay) {
  const std::vector<Scenario> scenarios = {
      {"elevated, bzip2, quiet", true, 1, L"/QUIET /LOG"},
      {"elevated, stored, quiet", true, 0, L"/QUIET /LOG"},
      {"standard user, bzip2, quiet", false, 1, L"/QUIET /LOG"},
      {"standard user, stored, quiet", false, 0, L"/QUIET /LOG"},
      {"elevated, bzip2, windows", true, 1, L"/LOG"},
  };
  std::size_t runs = 0;
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    const std::size_t calls = RunAndCheck(scenario, std::nullopt).size();
    ASSERT_GT(calls, 20u);
    for (std::size_t call = 1; call <= calls; ++call) {
      RunAndCheck(scenario, call);
      ++runs;
      if (::testing::Test::HasFailure()) return;  // the first fault is the one to read
    }
  }
  RecordProperty("runs", static_cast<int>(runs));
  std::printf("failing-call sweep: %zu runs, each with one call failing\n", runs);
}

}  // namespace
}  // namespace setup
