// The system calls behind setupkit's output files (see output_file.h), POSIX.
#include "kit/io/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace setupkit {

namespace {
std::string ErrnoText() { return std::strerror(errno); }
}  // namespace

OutputFile::~OutputFile() { Close(); }

OutputFile::Creation OutputFile::CreateNew(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    handle_ = fd;
    return Creation::Created;
  }
  error_ = ErrnoText();
  return errno == EEXIST ? Creation::NameTaken : Creation::Failed;
}

bool OutputFile::CreateOrReplace(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    error_ = ErrnoText();
    return false;
  }
  handle_ = fd;
  return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(static_cast<int>(handle_), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = ErrnoText();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::Flush() {
  if (::fsync(static_cast<int>(handle_)) == 0) return true;
  error_ = ErrnoText();
  return false;
}

bool OutputFile::Close() {
  if (handle_ < 0) return true;
  const int rc = ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (rc == 0) return true;
  error_ = ErrnoText();
  return false;
}

bool OutputFile::IsOpen() const { return handle_ >= 0; }

bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = ErrnoText();
  return false;
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace setupkit
