// Unpacking with the progress window: the unpack routines run on a thread of
// their own while this (the user-interface) thread handles window messages,
// opens the progress window when the show rule says so and keeps it current.
// The window is gone before this returns, so it never stands beside the
// setup items' own windows (see unpack_progress_window.h).
#include "ui/unpack_progress_window.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "install/unpack_progress.h"
#include "platform/threads.h"
#include "ui/progress_rule.h"

namespace setup::ui {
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

void UnpackWithoutProgress(const std::function<void(install::UnpackProgress&)>& unpack) {
  NoProgress none;
  unpack(none);
}

void UnpackWithProgress(platform::Platform& os, const std::vector<package::TFilesEntry>& files, const std::wstring& title,
                        bool updateMode, const std::function<void(install::UnpackProgress&)>& unpack) {
  // This runs in a run that shows windows: only the update run keeps it
  // from showing one.
  constexpr bool kQuietRun = false;
  if (!UnpackProgressAllowed(updateMode, kQuietRun)) {
    UnpackWithoutProgress(unpack);
    return;
  }

  std::vector<std::wstring> names;
  names.reserve(files.size());
  for (const auto& entry : files) names.push_back(os.session.AnsiToWide(entry.Name.bytes()));
  install::UnpackTracker tracker(files, std::move(names));

  // Unpacking time counts from before the thread starts.
  const std::uint64_t started = os.session.Milliseconds();
  std::atomic<bool> finished{false};
  std::unique_ptr<platform::Thread> worker;
  try {
    worker = std::make_unique<platform::Thread>([&] {
      // However unpacking ends, this thread stops waiting for messages at once.
      struct Finish {
        std::atomic<bool>& finished;
        platform::Windows& windows;
        ~Finish() {
          finished = true;
          windows.WakeMessageWait();
        }
      } finish{finished, os.windows};
      unpack(tracker);
    });
  } catch (const std::exception&) {
    // No thread to be had: unpack here, without a window, as before.
    UnpackWithoutProgress(unpack);
    return;
  }

  std::unique_ptr<platform::ProgressWindow> window;
  bool windowFailed = false;
  while (!finished) {
    os.windows.ProcessMessages(kRoundMilliseconds);
    if (windowFailed) continue;
    // The window is a courtesy: if it cannot be shown, unpacking goes on without it.
    try {
      if (!window && ShowUnpackProgress(os.session.Milliseconds() - started, updateMode, kQuietRun))
        window = os.windows.OpenProgress(title);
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

}  // namespace setup::ui
