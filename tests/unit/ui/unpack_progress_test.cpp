// Unpacking with the progress window: the show rule, the share done, and
// the runner that unpacks on a thread of its own while the window is kept
// current, closes it before returning and passes unpacking errors on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fake/fake_platform.h"
#include "install/unpack_progress.h"
#include "ui/progress_rule.h"
#include "ui/unpack_progress_window.h"

namespace setup {
namespace {

TEST(UnpackProgressRule, ShowsAfterOneSecondAndNeverInAnUpdateRun) {
  struct Case {
    std::uint64_t elapsed;
    bool updateMode;
    bool quiet;
    bool shows;
  };
  const Case cases[] = {
      {0, false, false, false},    {1000, false, false, false}, {1001, false, false, true},
      {60000, false, false, true}, {0, true, false, false},     {1001, true, false, false},
      {60000, true, false, false}, {1001, false, true, false},  {60000, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::ShowUnpackProgress(c.elapsed, c.updateMode, c.quiet), c.shows)
        << c.elapsed << " " << c.updateMode << " " << c.quiet;
  }
  EXPECT_TRUE(ui::UnpackProgressAllowed(false, false));
  EXPECT_FALSE(ui::UnpackProgressAllowed(true, false));
  EXPECT_FALSE(ui::UnpackProgressAllowed(false, true));
}

package::TFilesEntry Entry(std::int32_t size) {
  package::TFilesEntry entry{};
  entry.Size = size;
  return entry;
}

TEST(UnpackTracker, ShareDoneWeighsFilesByStoredSize) {
  using Now = install::UnpackTracker::Snapshot;
  auto expect = [](const install::UnpackTracker& tracker, int permille, const std::wstring& name) {
    const Now now = tracker.Now();
    EXPECT_EQ(now.permille, permille);
    EXPECT_EQ(now.fileName, name);
  };
  install::UnpackTracker tracker({Entry(100), Entry(300), Entry(0), Entry(600)}, {L"a", L"b", L"c", L"d"});
  expect(tracker, 0, L"");
  tracker.FileStarted(0);
  tracker.BytesWritten(50);
  expect(tracker, 50, L"a");
  tracker.FileStarted(1);
  tracker.BytesWritten(5000);  // a packed file writes more than it stores: counted up to its stored size
  expect(tracker, 400, L"b");
  tracker.FileStarted(3);
  expect(tracker, 400, L"d");
  tracker.BytesWritten(600);
  expect(tracker, 1000, L"d");

  install::UnpackTracker empty({Entry(0), Entry(0)}, {L"x", L"y"});
  empty.FileStarted(1);
  expect(empty, 500, L"y");  // by file count when nothing has a size
}

struct Rig {
  Rig() {
    files = {Entry(10), Entry(20)};
    files[0].Name.assign("one.exe");
    files[1].Name.assign("two.msi");
  }
  // Runs `unpack` with the progress window titled "Quorvix 9" where the run shows one.
  void UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack) {
    ui::UnpackWithProgress(fx.platform, files, L"Quorvix 9", updateMode, unpack);
  }
  // Waits (in real time) until `done` is true; false after five seconds.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }
  fake::FakePlatform fx;
  std::vector<package::TFilesEntry> files;
  bool updateMode = false;
};

TEST(UnpackWithProgress, QuickUnpackingShowsNoWindow) {
  Rig rig;
  std::thread::id unpackThread;
  bool served = false;
  rig.UnpackWithProgress([&](install::UnpackProgress& progress) {
    unpackThread = std::this_thread::get_id();
    progress.FileStarted(0);
    rig.fx.session.clock += 1000;  // exactly one second is not longer than one second
    // The window system is served while unpacking goes on.
    served = Rig::WaitFor([&] { return rig.fx.windows.messageRounds > 2; });
  });
  EXPECT_NE(unpackThread, std::this_thread::get_id());
  EXPECT_TRUE(served);
  EXPECT_TRUE(rig.fx.windows.progress.title.empty());
  EXPECT_EQ(rig.fx.windows.wakes, 1);  // the message wait ends with unpacking
}

TEST(UnpackWithProgress, SlowUnpackingShowsTheWindowUntilUnpackingEnds) {
  Rig rig;
  auto& progress = rig.fx.windows.progress;
  rig.UnpackWithProgress([&](install::UnpackProgress& report) {
    report.FileStarted(0);
    rig.fx.session.clock += 1500;
    ASSERT_TRUE(Rig::WaitFor([&] { return progress.updateCount > 0; }));  // shown, with the first file
    report.FileStarted(1);
    report.BytesWritten(20);
    const int seen = progress.updateCount;
    ASSERT_TRUE(Rig::WaitFor([&] { return progress.updateCount > seen + 1; }));
  });
  EXPECT_EQ(progress.title, L"Quorvix 9");
  EXPECT_EQ(progress.openedAt, 1500u);
  EXPECT_FALSE(progress.open);  // closed before the runner returned
  ASSERT_FALSE(progress.updates.empty());
  EXPECT_EQ(progress.updates.front(), (std::pair<int, std::wstring>(0, L"one.exe")));
  EXPECT_EQ(progress.updates.back(), (std::pair<int, std::wstring>(1000, L"two.msi")));
  EXPECT_EQ(rig.fx.events.back(), L"window progress closed");
}

TEST(UnpackWithProgress, UpdateAndQuietRunsUnpackHereWithoutWindow) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet run" : "update run");
    Rig rig;
    rig.updateMode = true;
    std::thread::id unpackThread;
    const auto unpack = [&](install::UnpackProgress&) {
      unpackThread = std::this_thread::get_id();
      rig.fx.session.clock += 60000;
    };
    if (quiet) {
      ui::UnpackWithoutProgress(unpack);
    } else {
      rig.UnpackWithProgress(unpack);
    }
    EXPECT_EQ(unpackThread, std::this_thread::get_id());
    EXPECT_TRUE(rig.fx.windows.progress.title.empty());
    EXPECT_EQ(rig.fx.windows.messageRounds, 0);
    EXPECT_EQ(rig.fx.windows.wakes, 0);
  }
}

TEST(UnpackWithProgress, UnpackingErrorsReachTheCallerUnchanged) {
  struct DiskFull : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  for (bool slow : {false, true}) {
    Rig rig;
    try {
      rig.UnpackWithProgress([&](install::UnpackProgress&) {
        if (slow) {
          rig.fx.session.clock += 2000;
          ASSERT_TRUE(Rig::WaitFor([&] { return rig.fx.windows.progress.open.load(); }));
        }
        throw DiskFull("C:\\Temp\\x\\two.msi cannot be written");
      });
      ADD_FAILURE() << "no error";
    } catch (const DiskFull& error) {
      EXPECT_STREQ(error.what(), "C:\\Temp\\x\\two.msi cannot be written");
    }
    EXPECT_FALSE(rig.fx.windows.progress.open);
    EXPECT_EQ(rig.fx.windows.wakes, 1);
  }
}

}  // namespace
}  // namespace setup
