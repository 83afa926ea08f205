// Files and folders on Windows: attribute tests, create/copy/rename/delete
// at any path length, a read-only memory mapping of a whole file, and the
// temporary and shell folders.
#pragma once
#include "system/platform.h"

namespace setup::win32 {

// The FileSystem seam over the Win32 file API and SHGetFolderPathW.
class Win32FileSystem final : public sys::FileSystem {
 public:
  bool FileExists(const std::wstring& path) override;
  bool DirectoryExists(const std::wstring& path) override;
  bool DeleteFile(const std::wstring& path) override;
  std::unique_ptr<sys::OutputFile> CreateFile(const std::wstring& path) override;
  void CopyToNewFile(const std::wstring& from, const std::wstring& to) override;
  void MoveFile(const std::wstring& from, const std::wstring& to, bool replace) override;
  bool CreateDirectory(const std::wstring& path) override;
  bool RemoveDirectory(const std::wstring& path) override;
  std::unique_ptr<sys::MappedFile> MapFile(const std::wstring& path) override;
  std::wstring TempPath() override;
  std::wstring SpecialFolder(int csidl) override;
};

}  // namespace setup::win32
