// The system calls behind setupkit's output files (see output_file.h), on
// Windows.
#include "kit/io/output_file.h"

#include <windows.h>

#include <algorithm>

#include "kit/core/paths.h"

namespace setupkit {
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
  return PathToUtf8(std::filesystem::path(wide));
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

OutputFile::~OutputFile() { Close(); }

OutputFile::Creation OutputFile::CreateNew(const std::filesystem::path& path) {
  // Shared for deletion only: a build stopped by Ctrl+C deletes its
  // temporary files from another thread while they are still open.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return Creation::Created;
  }
  const DWORD code = ::GetLastError();
  error_ = LastErrorText();
  return code == ERROR_FILE_EXISTS ? Creation::NameTaken : Creation::Failed;
}

bool OutputFile::CreateOrReplace(const std::filesystem::path& path) {
  // A link (symbolic link or junction) at the path is refused, not followed.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error_ = "it is a link";
    return false;
  }
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = LastErrorText();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), data.data() + done, chunk, &written, nullptr) || written == 0) {
      error_ = LastErrorText();
      return false;
    }
    done += written;
  }
  return true;
}

bool OutputFile::Flush() {
  if (::FlushFileBuffers(AsHandle(handle_))) return true;
  error_ = LastErrorText();
  return false;
}

bool OutputFile::Close() {
  if (!IsOpen()) return true;
  const BOOL closed = ::CloseHandle(AsHandle(handle_));
  handle_ = -1;
  if (closed) return true;
  error_ = LastErrorText();
  return false;
}

bool OutputFile::IsOpen() const { return handle_ != -1 && AsHandle(handle_) != INVALID_HANDLE_VALUE; }

bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = LastErrorText();
  return false;
}

unsigned long CurrentProcessId() { return ::GetCurrentProcessId(); }

}  // namespace setupkit
