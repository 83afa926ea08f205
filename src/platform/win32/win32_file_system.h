// Files and folders on Windows: attribute tests, create/copy/rename/delete
// at any path length, a file held open and read at offsets through its
// handle, the running image's file, the temporary and shell folders, and
// the owner, links and access lists of folders.
#pragma once
#include "platform/platform.h"

namespace setup::platform::win32 {

// The FileSystem seam over the Win32 file API and SHGetFolderPathW.
class Win32FileSystem final : public platform::FileSystem {
 public:
  bool FileExists(const std::wstring& path) override;
  bool DirectoryExists(const std::wstring& path) override;
  bool DeleteFile(const std::wstring& path) override;
  std::unique_ptr<platform::OutputFile> CreateFile(const std::wstring& path) override;
  void CopyToNewFile(const std::wstring& from, const std::wstring& to) override;
  void MoveFile(const std::wstring& from, const std::wstring& to, bool replace) override;
  bool CreateDirectory(const std::wstring& path) override;
  bool RemoveDirectory(const std::wstring& path) override;
  std::unique_ptr<platform::HeldFile> OpenHeld(const std::wstring& path) override;
  std::wstring TempPath() override;
  // GetTempPath2W, looked up in kernel32 (Windows 11 and later updates of
  // Windows 10 have it).
  std::wstring TempPath2() override;
  std::wstring SpecialFolder(int csidl) override;
  // GetFileAttributesW, which looks at a link itself.
  bool IsReparsePoint(const std::wstring& path) override;
  // GetSecurityInfo on the folder opened without following a reparse point.
  std::optional<std::wstring> OwnerSid(const std::wstring& path) override;
  // CreateDirectoryW with the descriptor from
  // ConvertStringSecurityDescriptorToSecurityDescriptorW.
  bool CreateDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) override;
  // CreateFileW on the folder with FILE_FLAG_OPEN_REPARSE_POINT, sharing
  // reading and writing but not deleting.
  std::unique_ptr<platform::HeldFolder> HoldFolder(const std::wstring& path, bool exclusive) override;
  // FindFirstFileExW over "folder\*".
  std::vector<platform::FolderEntry> ListFolder(const std::wstring& folder) override;
  // GetShortPathNameW, the answer without the "\\?\" prefix.
  std::wstring ShortPath(const std::wstring& path) override;
  // FSCTL_GET_REPARSE_POINT: a mount-point tag whose target names a volume
  // ("\??\Volume{...}\").
  bool IsVolumeMountPoint(const std::wstring& path) override;
  // GetMappedFileNameW on the module base, the name opened for reading
  // with reading shared only, the mapped name asked again, and
  // GetFileInformationByHandle.
  std::optional<platform::FileIdentity> RunningImageIdentity() override;
};

}  // namespace setup::platform::win32
