// Files and folders on Windows.
#include "platform/win32/win32_file_system.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "platform/wide_text.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

#include <aclapi.h>
#include <winternl.h>
#include <sddl.h>
#include <winioctl.h>
#include <shlobj.h>

namespace setup::platform::win32 {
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

// The identity of an open file; absent when the system cannot tell.
std::optional<platform::FileIdentity> IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
  return platform::FileIdentity{info.dwVolumeSerialNumber,
                           std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

// The full path the system resolves an open handle to, every junction and
// link followed, without the "\\?\" prefix ("\\?\UNC\server\..." as
// "\\server\..."); absent when the system cannot tell.
std::optional<std::wstring> FinalPathOf(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= buffer.size()) {
    // The path does not fit: `length` is the size it needs, its NUL included.
    buffer.assign(length, L'\0');
    length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  if (buffer.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + buffer.substr(8);
  if (buffer.starts_with(L"\\\\?\\")) return buffer.substr(4);
  return buffer;
}

// A file held open for reading, sharing it for reading only; every read of
// it goes through this handle, never by its path again. Reads name their
// offset (an OVERLAPPED position on the synchronous handle), so threads may
// read at once.
class Win32HeldFile final : public platform::HeldFile {
 public:
  Win32HeldFile(UniqueHandle file, std::wstring path, std::uint64_t size)
      : file_(std::move(file)), path_(std::move(path)), size_(size) {}

  std::uint64_t Size() override { return size_; }

  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    while (!out.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 24));
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(offset);
      position.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD got = 0;
      if (!::ReadFile(file_.Get(), out.data(), chunk, &got, &position)) Fail(offset, ::GetLastError());
      if (got == 0) Fail(offset, ERROR_HANDLE_EOF);  // the file ends early: it was cut short
      offset += got;
      out = out.subspan(got);
    }
  }

  std::optional<platform::FileIdentity> Identity() override { return IdentityOf(file_.Get()); }

  std::optional<std::wstring> FinalPath() override { return FinalPathOf(file_.Get()); }

 private:
  [[noreturn]] void Fail(std::uint64_t offset, DWORD code) {
    throw platform::ReadError("Cannot read " + FileLabel(path_) + " at offset " + std::to_string(offset) + ": " +
                             DescribeError(code),
                         code);
  }

  UniqueHandle file_;
  std::wstring path_;
  std::uint64_t size_;
};

// The held file behind `file`, a handle open for reading that shares
// reading only, with its size as it is now.
std::unique_ptr<platform::HeldFile> HeldFileOf(UniqueHandle file, const std::wstring& path) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) ThrowLastError("Cannot read the size of " + FileLabel(path));
  return std::make_unique<Win32HeldFile>(std::move(file), path, static_cast<std::uint64_t>(size.QuadPart));
}

// A file created for writing, sharing it for reading only; closed when
// destroyed, or handed on as a held file.
class Win32OutputFile final : public platform::OutputFile {
 public:
  Win32OutputFile(UniqueHandle file, std::wstring path) : file_(std::move(file)), path_(std::move(path)) {}

  void Write(std::span<const std::uint8_t> bytes) override {
    if (!file_) throw std::logic_error("Cannot write " + FileLabel(path_) + ": it is held for reading");
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(file_.Get(), bytes.data(), chunk, &written, nullptr) || written == 0)
        ThrowLastFileError("Cannot write " + FileLabel(path_), path_);
      bytes = bytes.subspan(written);
    }
  }

  std::unique_ptr<platform::HeldFile> Hold() override;

 private:
  UniqueHandle file_;
  std::wstring path_;
};

std::unique_ptr<platform::HeldFile> Win32OutputFile::Hold() {
  if (!file_) throw std::logic_error("Cannot hold " + FileLabel(path_) + " twice");
  // Reopened through the handle, never the path: first sharing writing,
  // as the write handle still open demands, then, once that is closed,
  // sharing reading only, which fails while any other program has the file
  // open for writing. One of the handles denies deleting and renaming all
  // along.
  UniqueHandle sharing(::ReOpenFile(file_.Get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0));
  if (!sharing) ThrowLastError("Cannot reopen " + FileLabel(path_));
  file_.Reset();
  UniqueHandle held(::ReOpenFile(sharing.Get(), GENERIC_READ, FILE_SHARE_READ, 0));
  if (!held) ThrowLastError("Cannot hold " + FileLabel(path_) + " for reading only");
  sharing.Reset();
  return HeldFileOf(std::move(held), path_);
}

// NtCreateFile, which opens a name relative to a folder handle: the one way
// to reach an entry of a held folder without its path being parsed again.
using NtCreateFileFunction = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

// NtCreateFile's options and the object attribute it is used with.
constexpr ULONG kFileOpen = 1;                         // FILE_OPEN
constexpr ULONG kFileSynchronousIoNonAlert = 0x20;     // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kFileNonDirectoryFile = 0x40;          // FILE_NON_DIRECTORY_FILE
constexpr ULONG kFileOpenReparsePoint = 0x00200000;    // FILE_OPEN_REPARSE_POINT
constexpr ULONG kObjCaseInsensitive = 0x40;            // OBJ_CASE_INSENSITIVE

// Opens the file `name` of the folder `folder` relative to its handle,
// without following a reparse point, for deleting it; an empty handle when
// it cannot be opened so.
UniqueHandle OpenEntryForDeleting(HANDLE folder, const std::wstring& name) {
  const auto create = reinterpret_cast<NtCreateFileFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
  if (create == nullptr || name.empty() || name.size() > 32767) return UniqueHandle();
  UNICODE_STRING text{};
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof(attributes);
  attributes.RootDirectory = folder;
  attributes.ObjectName = &text;
  attributes.Attributes = kObjCaseInsensitive;
  IO_STATUS_BLOCK status{};
  HANDLE entry = nullptr;
  const LONG result = create(&entry, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &status, nullptr, 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kFileOpen,
                             kFileSynchronousIoNonAlert | kFileNonDirectoryFile | kFileOpenReparsePoint, nullptr, 0);
  if (result < 0 || entry == nullptr) return UniqueHandle();
  return UniqueHandle(entry);
}

// Marks an open file or folder for deletion when its last handle closes.
bool DeleteThroughHandle(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};  // its one member, DeleteFile
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
}

// A folder held through an open handle on the folder itself; everything
// asked of it goes through that handle.
class Win32HeldFolder final : public platform::HeldFolder {
 public:
  explicit Win32HeldFolder(UniqueHandle folder) : folder_(std::move(folder)) {}

  std::optional<std::wstring> FinalPath() override { return FinalPathOf(folder_.Get()); }

  bool IsReparsePoint() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder_.Get(), &info)) return true;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  std::vector<platform::FolderEntry> List() override {
    std::vector<platform::FolderEntry> entries;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
      if (!::GetFileInformationByHandleEx(folder_.Get(), kind, buffer.data(), static_cast<DWORD>(buffer.size())))
        break;  // ERROR_NO_MORE_FILES at the end
      for (std::size_t at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
        const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
          entries.push_back({name, (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                             (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
        }
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
    }
    return entries;
  }

  bool DeleteEntry(const std::wstring& name) override {
    const UniqueHandle entry = OpenEntryForDeleting(folder_.Get(), name);
    return entry && DeleteThroughHandle(entry.Get());
  }

  bool DeleteWhenReleased() override { return DeleteThroughHandle(folder_.Get()); }

 private:
  UniqueHandle folder_;
};

// GetMappedFileNameW, from kernel32 where it lives since Windows 7, else
// from psapi in the system folder.
using MappedFileNameFunction = DWORD(WINAPI*)(HANDLE, LPVOID, LPWSTR, DWORD);

std::wstring MappedFileName(void* address) {
  auto function = reinterpret_cast<MappedFileNameFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "K32GetMappedFileNameW")));
  std::optional<SystemLibrary> psapi;
  if (function == nullptr) {
    psapi.emplace(L"psapi.dll");
    if (psapi->Loaded())
      function = reinterpret_cast<MappedFileNameFunction>(
          reinterpret_cast<void*>(::GetProcAddress(psapi->Get(), "GetMappedFileNameW")));
  }
  if (function == nullptr) return {};
  std::wstring name(32768, L'\0');
  const DWORD length = function(::GetCurrentProcess(), address, name.data(), static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) return {};
  name.resize(length);
  return name;
}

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

std::unique_ptr<platform::OutputFile> Win32FileSystem::CreateFile(const std::wstring& path) {
  UniqueHandle file(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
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

std::unique_ptr<platform::HeldFile> Win32FileSystem::OpenHeld(const std::wstring& path) {
  UniqueHandle file(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("Cannot open " + FileLabel(path));
  return HeldFileOf(std::move(file), path);
}

std::optional<platform::FileIdentity> Win32FileSystem::RunningImageIdentity() {
  // The mapping's name is an NT path: "\Device\HarddiskVolume2\..." on
  // Windows, which the GLOBALROOT prefix opens, or "\??\C:\..." (Wine).
  void* const image = ::GetModuleHandleW(nullptr);
  const std::wstring name = MappedFileName(image);
  if (name.empty()) return std::nullopt;
  const std::wstring path = name.starts_with(L"\\??\\") ? L"\\\\?\\" + name.substr(4) : L"\\\\?\\GLOBALROOT" + name;
  // Opened for reading its data and sharing reading only: while it is open
  // nobody can write, rename or delete the file. Between the name's reading
  // and the open the file there may have been renamed away and another put
  // in its place; the mapping's name, asked again now that the file is
  // held, must still be the same.
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || MappedFileName(image) != name) return std::nullopt;
  return IdentityOf(file.Get());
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

std::wstring Win32FileSystem::TempPath2() {
  using TempPath2Function = DWORD(WINAPI*)(DWORD, LPWSTR);
  const auto function = reinterpret_cast<TempPath2Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  if (function == nullptr) return {};
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD length = function(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return {};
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

std::unique_ptr<platform::HeldFolder> Win32FileSystem::HoldFolder(const std::wstring& path, bool exclusive) {
  // Without FILE_SHARE_DELETE nobody can rename or remove the folder while
  // the handle is open; asking for DELETE ourselves fails while another
  // process holds it so.
  // Listing and reading its attributes through the handle need their own
  // rights.
  const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (exclusive ? DELETE : 0);
  UniqueHandle folder(::CreateFileW(ExtendedPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return nullptr;
  return std::make_unique<Win32HeldFolder>(std::move(folder));
}

std::vector<platform::FolderEntry> Win32FileSystem::ListFolder(const std::wstring& folder) {
  std::vector<platform::FolderEntry> entries;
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

bool Win32FileSystem::IsVolumeMountPoint(const std::wstring& path) {
  UniqueHandle folder(::CreateFileW(ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return false;
  // The mount-point reparse data: tag, data length, reserved, then the
  // substitute name's offset and length (bytes, from the path buffer at 16).
  std::vector<std::uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!::DeviceIoControl(folder.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         static_cast<DWORD>(data.size()), &got, nullptr) ||
      got < 16)
    return false;
  const auto word = [&](std::size_t at) { return static_cast<std::size_t>(data[at] | data[at + 1] << 8); };
  const std::uint32_t tag = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  if (tag != IO_REPARSE_TAG_MOUNT_POINT) return false;
  const std::size_t offset = 16 + word(8);
  const std::size_t length = word(10);
  if (offset + length > got || length % 2 != 0) return false;
  std::wstring target(length / 2, L'\0');
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = static_cast<wchar_t>(word(offset + 2 * i));
  return target.starts_with(L"\\?" L"?\\Volume{");
}

}  // namespace setup::platform::win32
