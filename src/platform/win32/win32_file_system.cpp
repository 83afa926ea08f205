// Files and folders on Windows.
#include "platform/win32/win32_file_system.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "platform/wide_text.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

namespace setup::win32 {
namespace {

std::string FileLabel(const std::wstring& path) { return "file \"" + WideToUtf8(path) + "\""; }

// Paths from this length on may not fit the classic limit (MAX_PATH, and
// MAX_PATH - 12 for a folder to be created).
constexpr std::size_t kLongPath = MAX_PATH - 12;

// The path as the file API takes it at any length: a long full path gets
// the "\\?\" form (network paths "\\?\UNC\server\share\..."), made
// from the path as GetFullPathNameW normalises it, since that form is
// taken literally. Shorter and relative paths, and paths in that form
// already, stay as they are.
std::wstring ExtendedPath(const std::wstring& path) {
  if (path.size() < kLongPath || path.starts_with(L"\\\\?\\") || !IsFullPath(path)) return path;
  std::wstring full(path.size() + 1, L'\0');
  DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.assign(length, L'\0');
    length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The identity of the file or folder a handle is open on.
sys::FileIdentity IdentityOf(HANDLE handle, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) ThrowLastError("Cannot identify " + FileLabel(path));
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A file created for writing; closed when destroyed.
class Win32OutputFile final : public sys::OutputFile {
 public:
  Win32OutputFile(UniqueHandle file, std::wstring path) : file_(std::move(file)), path_(std::move(path)) {}

  void Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(file_.Get(), bytes.data(), chunk, &written, nullptr) || written == 0)
        ThrowLastFileError("Cannot write " + FileLabel(path_), path_);
      bytes = bytes.subspan(written);
    }
  }

  sys::FileIdentity Identity() override { return IdentityOf(file_.Get(), path_); }

 private:
  UniqueHandle file_;
  std::wstring path_;
};

// A read-only view of a whole file; unmapped when destroyed. The view keeps
// the mapping alive, so the mapping handle is closed right away.
class Win32MappedFile final : public sys::MappedFile {
 public:
  Win32MappedFile() = default;  // an empty file
  Win32MappedFile(const void* view, std::size_t size) : view_(view), size_(size) {}
  Win32MappedFile(const Win32MappedFile&) = delete;
  Win32MappedFile& operator=(const Win32MappedFile&) = delete;
  ~Win32MappedFile() override {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
  }

  std::span<const std::uint8_t> Bytes() const override {
    return {static_cast<const std::uint8_t*>(view_), size_};
  }

 private:
  const void* view_ = nullptr;
  std::size_t size_ = 0;
};

// A file held open for reading, sharing it for reading only; every mapping
// of it is made through this handle, never by its path again.
class Win32HeldFile final : public sys::HeldFile {
 public:
  Win32HeldFile(UniqueHandle file, std::wstring path) : file_(std::move(file)), path_(std::move(path)) {}

  std::unique_ptr<sys::MappedFile> Map() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.Get(), &size)) ThrowLastError("Cannot read the size of " + FileLabel(path_));
    // A mapping of an empty file cannot be made; it has no bytes to show.
    if (size.QuadPart == 0) return std::make_unique<Win32MappedFile>();
    if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX)
      throw std::runtime_error(FileLabel(path_) + " is too large to map");
    UniqueHandle mapping(::CreateFileMappingW(file_.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) ThrowLastError("Cannot map " + FileLabel(path_));
    const void* view = ::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) ThrowLastError("Cannot map " + FileLabel(path_));
    return std::make_unique<Win32MappedFile>(view, static_cast<std::size_t>(size.QuadPart));
  }

  sys::FileIdentity Identity() override { return IdentityOf(file_.Get(), path_); }

 private:
  UniqueHandle file_;
  std::wstring path_;
};

// A folder held through an open handle.
class Win32HeldFolder final : public sys::HeldFolder {
 public:
  explicit Win32HeldFolder(UniqueHandle folder) : folder_(std::move(folder)) {}

 private:
  UniqueHandle folder_;
};

}  // namespace

bool Win32FileSystem::FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32FileSystem::DirectoryExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32FileSystem::DeleteFile(const std::wstring& path) {
  return ::DeleteFileW(ExtendedPath(path).c_str()) != 0;
}

std::unique_ptr<sys::OutputFile> Win32FileSystem::CreateFile(const std::wstring& path) {
  UniqueHandle file(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastFileError("Cannot create " + FileLabel(path), path);
  return std::make_unique<Win32OutputFile>(std::move(file), path);
}

void Win32FileSystem::CopyToNewFile(const std::wstring& from, const std::wstring& to) {
  if (!::CopyFileW(ExtendedPath(from).c_str(), ExtendedPath(to).c_str(), TRUE))
    ThrowLastFileError("Cannot copy " + FileLabel(from) + " to \"" + WideToUtf8(to) + "\"", to);
}

void Win32FileSystem::MoveFile(const std::wstring& from, const std::wstring& to, bool replace) {
  if (!::MoveFileExW(ExtendedPath(from).c_str(), ExtendedPath(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    ThrowLastFileError("Cannot rename a file to " + FileLabel(to), to);
}

bool Win32FileSystem::CreateDirectory(const std::wstring& path) {
  return ::CreateDirectoryW(ExtendedPath(path).c_str(), nullptr) != 0;
}

bool Win32FileSystem::RemoveDirectory(const std::wstring& path) {
  return ::RemoveDirectoryW(ExtendedPath(path).c_str()) != 0;
}

std::unique_ptr<sys::HeldFile> Win32FileSystem::OpenHeld(const std::wstring& path) {
  UniqueHandle file(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("Cannot open " + FileLabel(path));
  return std::make_unique<Win32HeldFile>(std::move(file), path);
}

std::wstring Win32FileSystem::TempPath() {
  std::wstring buffer(MAX_PATH, L'\0');  // 260 characters, enough but for long paths
  DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length >= buffer.size()) {
    // The path does not fit: `length` is the size it needs, its NUL included.
    buffer.assign(length, L'\0');
    length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) return {};  // changed in between
  }
  if (length == 0) return {};  // failed
  return std::wstring(buffer.data(), ::wcsnlen(buffer.data(), length));
}

std::wstring Win32FileSystem::SpecialFolder(int csidl) {
  wchar_t buffer[1024] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return std::wstring(buffer, ::wcsnlen(buffer, 1024));
}

bool Win32FileSystem::IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<std::wstring> Win32FileSystem::OwnerSid(const std::wstring& path) {
  // Opened for reading its security only, without following a junction or
  // a link, and sharing everything, so no other user of the folder notices.
  UniqueHandle folder(::CreateFileW(ExtendedPath(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  if (!folder) return std::nullopt;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(folder.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> text;
  wchar_t* sid = nullptr;
  if (owner != nullptr && ::ConvertSidToStringSidW(owner, &sid)) {
    text = sid;
    ::LocalFree(sid);
  }
  ::LocalFree(descriptor);
  return text;
}

bool Win32FileSystem::CreateDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = descriptor;
  attributes.bInheritHandle = FALSE;
  const bool created = ::CreateDirectoryW(ExtendedPath(path).c_str(), &attributes) != 0;
  ::LocalFree(descriptor);
  return created;
}

std::unique_ptr<sys::HeldFolder> Win32FileSystem::HoldFolder(const std::wstring& path, bool exclusive) {
  // Without FILE_SHARE_DELETE nobody can rename or remove the folder while
  // the handle is open; asking for DELETE ourselves fails while another
  // process holds it so.
  const DWORD access = FILE_LIST_DIRECTORY | SYNCHRONIZE | (exclusive ? DELETE : 0);
  UniqueHandle folder(::CreateFileW(ExtendedPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return nullptr;
  return std::make_unique<Win32HeldFolder>(std::move(folder));
}

std::vector<sys::FolderEntry> Win32FileSystem::ListFolder(const std::wstring& folder) {
  std::vector<sys::FolderEntry> entries;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(ExtendedPath(folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring name(found.cFileName, ::wcsnlen(found.cFileName, MAX_PATH));
    if (name == L"." || name == L"..") continue;
    entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return entries;
}

std::wstring Win32FileSystem::ShortPath(const std::wstring& path) {
  const std::wstring longPath = ExtendedPath(path);
  DWORD length = ::GetShortPathNameW(longPath.c_str(), nullptr, 0);
  if (length == 0) return {};
  std::wstring shortPath(length, L'\0');
  length = ::GetShortPathNameW(longPath.c_str(), shortPath.data(), length);
  if (length == 0 || length >= shortPath.size()) return {};
  shortPath.resize(length);
  // The answer keeps the "\\?\" form it was asked in; a short path is for
  // programs that take none.
  if (shortPath.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + shortPath.substr(8);
  if (shortPath.starts_with(L"\\\\?\\")) return shortPath.substr(4);
  return shortPath;
}

}  // namespace setup::win32
