// Facts about the machine on Windows: version, WOW64, the token's groups,
// library probing, the connection state, a debugger, random numbers.
#pragma once
#include "platform/platform.h"

namespace setup::platform::win32 {

// The Machine seam over the Win32 version, token, library and WinINet calls.
class Win32Machine final : public platform::Machine {
 public:
  // 0 when GetVersionExW fails (never seen in practice).
  std::uint32_t PlatformId() override;
  platform::OsVersion Version() override;
  platform::Wow64Answer IsWow64Process() override;
  // The token's group list is read into a buffer of the size the system
  // asks for, so a long list (many domain groups) is read completely.
  std::optional<std::vector<std::wstring>> TokenGroupSids() override;
  std::optional<bool> LibraryExportsAny(const std::wstring& library,
                                        const std::vector<std::string>& entryPoints) override;
  std::optional<std::uint32_t> ConnectedStateFlags() override;
  bool DebuggerPresent() override;
  // BCryptGenRandom, or where it fails RtlGenRandom (advapi32's
  // SystemFunction036), both looked up at run time; raises
  // std::runtime_error when the system has no random bytes to give.
  std::uint64_t RandomNumber() override;
  // CheckTokenMembership with the Administrators group's SID.
  bool AdministratorsGroupEnabled() override;
};

}  // namespace setup::platform::win32
