// Writing output files without leaving partial ones, on Windows: a temporary
// file beside the target, moved over it at the end.
#include "kit/file_io.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "kit/kit_error.h"
#include "kit/temporary_file.h"
#include "kit/paths.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {

// The system's text for the last error, without its line break.
std::string LastErrorText() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length != 0 && text != nullptr ? std::wstring(text, length) : L"";
  if (text != nullptr) ::LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
  if (wide.empty()) return "error " + std::to_string(code);
  return PathToUtf8(fs::path(wide));
}

// A file handle, closed when the owner goes.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes now; false when the close reported an error.
  bool Close() {
    if (!valid()) return true;
    const BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != 0;
  }

 private:
  HANDLE handle_;
};

void WriteAll(HANDLE file, std::span<const std::uint8_t> data, const fs::path& shownAs) {
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data.data() + done, chunk, &written, nullptr) || written == 0) {
      throw KitError("cannot write " + PathToUtf8(shownAs) + ": " + LastErrorText());
    }
    done += written;
  }
}

}  // namespace

struct StagedFile::Impl {
  fs::path target;
  TemporaryFile temp;
  FileHandle file;
  Impl(fs::path t, fs::path tempPath, HANDLE handle) : target(std::move(t)), temp(std::move(tempPath)), file(handle) {}
};

StagedFile::StagedFile(const fs::path& target, std::string_view tag) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(L".");
  const std::wstring base = L"." + target.filename().wstring() + L".setupkit-" +
                            std::to_wstring(::GetCurrentProcessId()) +
                            (tag.empty() ? L"" : L"-" + PathFromUtf8(tag).wstring());
  HANDLE handle = INVALID_HANDLE_VALUE;
  fs::path tempPath;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    tempPath = folder / (base + L"-" + std::to_wstring(attempt) + L".tmp");
    handle = ::CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    throw KitError("cannot create a file in " + PathToUtf8(folder) + ": " + LastErrorText());
  }
  impl_ = std::make_unique<Impl>(target, tempPath, handle);
}

StagedFile::~StagedFile() = default;

void StagedFile::Write(std::span<const std::uint8_t> data) { WriteAll(impl_->file.get(), data, impl_->target); }

void StagedFile::Close(bool durable) {
  if (!impl_->file.valid()) return;
  if ((durable && !::FlushFileBuffers(impl_->file.get())) || !impl_->file.Close()) {
    throw KitError("cannot write " + PathToUtf8(impl_->target) + ": " + LastErrorText());
  }
}

void StagedFile::Commit() {
  Close();
  if (!::MoveFileExW(impl_->temp.path().c_str(), impl_->target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw KitError("cannot create " + PathToUtf8(impl_->target) + ": " + LastErrorText());
  }
  impl_->temp.Release();
}

const fs::path& StagedFile::path() const { return impl_->temp.path(); }

void WriteFileBytes(const fs::path& path, std::span<const std::uint8_t> data) {
  // A link (symbolic link or junction) at the path is refused, not followed.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw KitError("cannot create " + PathToUtf8(path) + ": it is a link");
  }
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) throw KitError("cannot create " + PathToUtf8(path) + ": " + LastErrorText());
  WriteAll(file.get(), data, path);
  if (!file.Close()) throw KitError("cannot write " + PathToUtf8(path) + ": " + LastErrorText());
}

}  // namespace setupkit
