// Unpacking with the progress window: the unpack routines run on a thread of
// their own while this (the user-interface) thread handles window messages,
// opens the progress window when the show rule says so and keeps it current.
// The window is gone before this returns, so it never stands beside the
// setup items' own windows.
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "install/unpack_progress.h"
#include "package/header_text.h"
#include "platform/threads.h"
#include "setup/installer.h"
#include "ui/progress_rule.h"

namespace setup {
namespace {

// How long one round of message handling waits at most.
constexpr std::uint32_t kRoundMilliseconds = 25;

// Reports to nobody: the unpack routines run as without a window.
class NoProgress final : public install::UnpackProgress {
 public:
  void FileStarted(std::size_t) override {}
  void BytesWritten(std::size_t) override {}
};

}  // namespace

void TDataModule1::UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack) {
  if (!ui::UnpackProgressAllowed(UpdateMode, Switches.Quiet)) {
    NoProgress none;
    unpack(none);
    return;
  }

  std::vector<std::wstring> names;
  names.reserve(FileTable.size());
  for (const auto& entry : FileTable) names.push_back(os.session.AnsiToWide(entry.Name.bytes()));
  install::UnpackTracker tracker(FileTable, std::move(names));

  // Unpacking time counts from before the thread starts.
  const std::uint64_t started = os.session.Milliseconds();
  std::atomic<bool> finished{false};
  std::unique_ptr<sys::Thread> worker;
  try {
    worker = std::make_unique<sys::Thread>([&] {
      try {
        unpack(tracker);
      } catch (...) {
        finished = true;
        throw;
      }
      finished = true;
    });
  } catch (const std::exception&) {
    // No thread to be had: unpack here, without a window, as before.
    NoProgress none;
    unpack(none);
    return;
  }

  std::unique_ptr<sys::ProgressWindow> window;
  bool windowFailed = false;
  while (!finished) {
    os.windows.ProcessMessages(kRoundMilliseconds);
    if (windowFailed) continue;
    // The window is a courtesy: if it cannot be shown, unpacking goes on without it.
    try {
      if (!window && ui::ShowUnpackProgress(os.session.Milliseconds() - started, UpdateMode, Switches.Quiet))
        window = os.windows.OpenProgress(HeaderText(os.session, PackageHeader.Title));
      if (window) {
        const install::UnpackTracker::Snapshot now = tracker.Now();
        window->Update(now.permille, now.fileName);
      }
    } catch (...) {
      windowFailed = true;
      window.reset();
    }
  }
  worker->Join();  // raises what unpacking raised; the window closes after the thread ended
}

}  // namespace setup
