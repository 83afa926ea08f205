// The registry on Windows: keys opened with RegOpenKeyExW/RegCreateKeyExW,
// values read and written with RegQueryValueExW/RegSetValueExW.
#pragma once
#include <memory>

#include "platform/platform.h"
#include "platform/win32/windows_api.h"

namespace setup::platform::win32 {

// An open registry key; RegCloseKey when destroyed.
class Win32RegKey final : public platform::RegKey {
 public:
  // Takes ownership of the open key `key`.
  explicit Win32RegKey(HKEY key) : key_(key) {}
  Win32RegKey(const Win32RegKey&) = delete;
  Win32RegKey& operator=(const Win32RegKey&) = delete;
  ~Win32RegKey() override;

  bool ValueExists(const std::wstring& name) override;
  platform::RegType ValueType(const std::wstring& name) override;
  std::uint32_t ValueDataSize(const std::wstring& name) override;
  std::wstring ReadString(const std::wstring& name) override;
  std::uint32_t ReadInteger(const std::wstring& name) override;
  void WriteString(const std::wstring& name, const std::wstring& text) override;
  void WriteInteger(const std::wstring& name, std::uint32_t value) override;
  std::vector<std::wstring> SubkeyNames() override;

 private:
  HKEY key_;
};

// Opens keys of HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
class Win32Registry final : public platform::Registry {
 public:
  std::unique_ptr<platform::RegKey> Open(platform::Hive hive, const std::wstring& path, std::uint32_t access,
                                    bool create) override;
};

}  // namespace setup::platform::win32
