// Keeping the folder of a build's output clean: every temporary file of this
// process is recorded so that it can be deleted however the build ends, and
// the temporary files of builds whose process is gone are removed by the
// next build of the same output.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace setupkit {

// Runs `create`, which makes the file at `path` and tells whether it did,
// and records `path` when it did; both under one lock, so that a file is
// never made unrecorded while DeleteTemporariesForExit runs.
bool CreateRecordedTemporary(const std::filesystem::path& path, const std::function<bool()>& create);

// Deletes a recorded file (it may be gone already) and forgets it.
void DeleteRecordedTemporary(const std::filesystem::path& path);

// Forgets a recorded file that was moved into place.
void ForgetRecordedTemporary(const std::filesystem::path& path);

// Records the program a build is running and waiting for (a signing tool);
// 0: none. On POSIX a process id, on Windows a process handle.
void RecordRunningChild(std::intptr_t child);

// For a build that is being stopped: ends the recorded child program,
// deletes every recorded file and keeps the lock, so that nothing is
// created any more. Called from the thread that handles the stop; the
// process ends right after it.
void DeleteTemporariesForExit();

// Removes the temporary files beside `target` that a build of the same
// target left when its process ended without cleaning up (killed, or the
// machine stopped): ".NAME.setupkit-PID-….tmp" whose process no longer
// exists. Files of living processes are left alone; errors are ignored.
void RemoveStaleTemporaries(const std::filesystem::path& target);

// Creates each of `folders` (outermost first) that does not exist and
// returns those this call made: a folder another process made in between is
// not among them. Raises KitError output-unwritable.
std::vector<std::filesystem::path> CreateFolders(const std::vector<std::filesystem::path>& folders);

// The folder of an output file, created with its missing parents when it
// does not exist. The folders it created are removed again (when empty)
// unless Keep is called, so a failed build leaves the disk as it found it.
class OutputFolder {
 public:
  // Creates the folder of `target`. Raises KitError output-unwritable.
  explicit OutputFolder(const std::filesystem::path& target);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  // The build succeeded: the folders stay.
  void Keep() { made_.clear(); }

 private:
  std::vector<std::filesystem::path> made_;  // created, outermost first
};

// While one lives, SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl+C,
// Ctrl+Break, a closed console, log-off and shut-down) delete the recorded
// temporary files before the process ends as the signal asks.
class StopCleanup {
 public:
  StopCleanup();
  ~StopCleanup();
  StopCleanup(const StopCleanup&) = delete;
  StopCleanup& operator=(const StopCleanup&) = delete;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace setupkit
