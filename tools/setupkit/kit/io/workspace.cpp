// The record of this process's temporary files, and the removal of those
// left by builds whose process is gone. The platform parts (how a stop
// arrives, how a child is ended) live in kit/io/posix/stop_cleanup.cpp, kit/io/posix/child_program.cpp and
// their kit/io/win32/ counterparts.
#include "kit/io/workspace.h"

#include <algorithm>
#include <charconv>
#include <mutex>  // std::lock_guard
#include <string>
#include <vector>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/diagnostics.h"
#include "kit/core/paths.h"
#include "kit/io/child_program.h"
#include "kit/io/output_file.h"
#include "platform/threads.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {

// The one piece of process-wide mutable state: the stop handling thread
// must find every temporary file of the build, wherever it was made.
struct Record {
  setup::platform::Mutex lock;
  std::vector<fs::path> files;
  std::intptr_t child = 0;
};

Record& TheRecord() {
  static Record record;
  return record;
}

}  // namespace

bool CreateRecordedTemporary(const fs::path& path, const std::function<bool()>& create) {
  Record& r = TheRecord();
  const std::lock_guard<setup::platform::Mutex> hold(r.lock);
  if (!create()) return false;
  r.files.push_back(path);
  return true;
}

void ForgetRecordedTemporary(const fs::path& path) {
  Record& r = TheRecord();
  const std::lock_guard<setup::platform::Mutex> hold(r.lock);
  const auto found = std::find(r.files.begin(), r.files.end(), path);
  if (found != r.files.end()) r.files.erase(found);
}

void DeleteRecordedTemporary(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  ForgetRecordedTemporary(path);
}

void RecordRunningChild(std::intptr_t child) {
  Record& r = TheRecord();
  const std::lock_guard<setup::platform::Mutex> hold(r.lock);
  r.child = child;
}

void DeleteTemporariesForExit() {
  Record& r = TheRecord();
  r.lock.lock();  // kept: the process ends with it held
  if (r.child != 0) EndChildProgram(r.child);
  for (const fs::path& file : r.files) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  r.files.clear();
}

OutputFolder::OutputFolder(const fs::path& target) {
  if (!target.has_parent_path()) return;
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path folder = target.parent_path(); !folder.empty() && !fs::exists(fs::symlink_status(folder, ec));
       folder = folder.parent_path()) {
    missing.insert(missing.begin(), folder);
    if (folder == folder.parent_path()) break;
  }
  made_ = CreateFolders(missing);
}

std::vector<fs::path> CreateFolders(const std::vector<fs::path>& folders) {
  std::vector<fs::path> made;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // false without an error: another process made it since it was found missing.
    const bool created = fs::create_directory(folder, ec);
    if (ec) {
      throw KitError(codes::kOutputUnwritable, "cannot create the folder " + PathToUtf8(folder) + ": " + ec.message());
    }
    if (created) made.push_back(folder);
  }
  return made;
}

OutputFolder::~OutputFolder() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    std::error_code ignored;
    fs::remove(*it, ignored);  // only an empty folder goes
  }
}

void RemoveStaleTemporaries(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = "." + PathToUtf8(target.filename()) + ".setupkit-";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  const unsigned long self = CurrentProcessId();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = PathToUtf8(it->path().filename());
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    unsigned long pid = 0;
    const auto [end, err] = std::from_chars(first, last, pid);
    if (err != std::errc{} || end == first || end == last || *end != '-') continue;
    if (pid == self || ProcessExists(pid)) continue;
    std::error_code kind;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), kind))) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

}  // namespace setupkit
