// Writing output files without leaving partial ones (POSIX).
#include "kit/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kit/kit_error.h"
#include "kit/temporary_file.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {

std::string ErrnoText() { return std::strerror(errno); }

// An open file descriptor, closed when the owner goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close reported an error.
  bool Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::span<const std::uint8_t> data, const fs::path& shownAs) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw KitError("cannot write " + shownAs.string() + ": " + ErrnoText());
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

struct StagedFile::Impl {
  fs::path target;
  TemporaryFile temp;
  FileDescriptor file;
  Impl(fs::path t, fs::path tempPath, int fd) : target(std::move(t)), temp(std::move(tempPath)), file(fd) {}
};

StagedFile::StagedFile(const fs::path& target, std::string_view tag) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string base = "." + target.filename().string() + ".setupkit-" + std::to_string(::getpid()) +
                           (tag.empty() ? "" : "-" + std::string(tag));
  int fd = -1;
  fs::path tempPath;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempPath = folder / (base + "-" + std::to_string(attempt) + ".tmp");
    fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw KitError("cannot create a file in " + folder.string() + ": " + ErrnoText());
  impl_ = std::make_unique<Impl>(target, tempPath, fd);
}

StagedFile::~StagedFile() = default;

void StagedFile::Write(std::span<const std::uint8_t> data) { WriteAll(impl_->file.get(), data, impl_->target); }

void StagedFile::Close(bool durable) {
  if (impl_->file.get() < 0) return;
  if ((durable && ::fsync(impl_->file.get()) != 0) || !impl_->file.Close()) {
    throw KitError("cannot write " + impl_->target.string() + ": " + ErrnoText());
  }
}

void StagedFile::Commit() {
  Close();
  if (::rename(impl_->temp.path().c_str(), impl_->target.c_str()) != 0) {
    throw KitError("cannot create " + impl_->target.string() + ": " + ErrnoText());
  }
  impl_->temp.Release();
}

const fs::path& StagedFile::path() const { return impl_->temp.path(); }

void WriteFileBytes(const fs::path& path, std::span<const std::uint8_t> data) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (file.get() < 0) throw KitError("cannot create " + path.string() + ": " + ErrnoText());
  WriteAll(file.get(), data, path);
  if (!file.Close()) throw KitError("cannot write " + path.string() + ": " + ErrnoText());
}

}  // namespace setupkit
