// Facts about the machine on Windows.
#include "platform/win32/win32_machine.h"

#include <cstdint>
#include <stdexcept>

#include "platform/win32/system_library.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/windows_api.h"

#include <sddl.h>

namespace setup::platform::win32 {
namespace {

// Memory that LocalFree releases (ConvertSidToStringSidW's result).
class LocalText {
 public:
  LocalText() = default;
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;
  ~LocalText() {
    if (text_ != nullptr) ::LocalFree(text_);
  }
  wchar_t** Receive() { return &text_; }
  const wchar_t* Get() const { return text_; }

 private:
  wchar_t* text_ = nullptr;
};

bool ReadVersion(OSVERSIONINFOW& info) {
  info = OSVERSIONINFOW{};
  info.dwOSVersionInfoSize = sizeof(info);  // 276 bytes
  return ::GetVersionExW(&info) != 0;
}

// The token the thread acts with: its own when impersonating, else the process's.
UniqueHandle OpenQueryToken() {
  UniqueHandle token;
  if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.Receive())) return token;
  if (::GetLastError() != ERROR_NO_TOKEN) return {};
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return token;
  return {};
}

}  // namespace

std::uint32_t Win32Machine::PlatformId() {
  OSVERSIONINFOW info;
  return ReadVersion(info) ? info.dwPlatformId : 0;
}

platform::OsVersion Win32Machine::Version() {
  OSVERSIONINFOW info;
  if (!ReadVersion(info)) ThrowLastError("Cannot read the Windows version");
  return {static_cast<std::int32_t>(info.dwMajorVersion), static_cast<std::int32_t>(info.dwMinorVersion)};
}

platform::Wow64Answer Win32Machine::IsWow64Process() {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return platform::Wow64Answer::NoEntryPoint;
  const FARPROC entry = ::GetProcAddress(kernel, "IsWow64Process");
  if (entry == nullptr) return platform::Wow64Answer::NoEntryPoint;
  // Via void(*)() so the compiler accepts the change of function type.
  const auto isWow64 = reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void (*)()>(entry));
  BOOL answer = FALSE;
  if (!isWow64(::GetCurrentProcess(), &answer)) return platform::Wow64Answer::CallFailed;
  return answer ? platform::Wow64Answer::Yes : platform::Wow64Answer::No;
}

std::optional<std::vector<std::wstring>> Win32Machine::TokenGroupSids() {
  const UniqueHandle token = OpenQueryToken();
  if (!token) return std::nullopt;
  // Ask for the size first; the list can change in between, so ask again
  // while the buffer is too small. The buffer is pointer-aligned for TOKEN_GROUPS.
  std::vector<std::uintptr_t> buffer;
  DWORD needed = 0;
  ::GetTokenInformation(token.Get(), TokenGroups, nullptr, 0, &needed);
  for (int attempt = 0; attempt < 4 && needed != 0; ++attempt) {
    buffer.assign((needed + sizeof(std::uintptr_t) - 1) / sizeof(std::uintptr_t), 0);
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uintptr_t));
    if (::GetTokenInformation(token.Get(), TokenGroups, buffer.data(), bytes, &needed)) {
      const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
      std::vector<std::wstring> sids;
      sids.reserve(groups->GroupCount);
      for (DWORD i = 0; i < groups->GroupCount; ++i) {
        LocalText text;
        if (::ConvertSidToStringSidW(groups->Groups[i].Sid, text.Receive()) && text.Get() != nullptr)
          sids.emplace_back(text.Get());
      }
      return sids;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  return std::nullopt;
}

bool Win32Machine::AdministratorsGroupEnabled() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
    return false;
  BOOL member = FALSE;
  const BOOL asked = ::CheckTokenMembership(nullptr, administrators, &member);
  ::FreeSid(administrators);
  return asked && member;
}

std::optional<bool> Win32Machine::LibraryExportsAny(const std::wstring& library,
                                                    const std::vector<std::string>& entryPoints) {
  const SystemLibrary loaded(library);
  if (!loaded.Loaded()) return std::nullopt;
  bool found = false;
  for (const std::string& name : entryPoints)  // every name is looked up
    if (::GetProcAddress(loaded.Get(), name.c_str()) != nullptr) found = true;
  return found;
}

std::optional<std::uint32_t> Win32Machine::ConnectedStateFlags() {
  // WinINet is loaded here, from the system folder, rather than imported:
  // it is no known DLL, so an import would be looked for beside the setup.
  using InternetGetConnectedStateFunction = BOOL(WINAPI*)(LPDWORD, DWORD);
  const SystemLibrary wininet(L"wininet.dll");
  const auto connectedState = wininet.Entry<InternetGetConnectedStateFunction>("InternetGetConnectedState");
  if (connectedState == nullptr) return std::nullopt;
  DWORD flags = 0;
  if (!connectedState(&flags, 0)) return std::nullopt;
  return flags;
}

bool Win32Machine::DebuggerPresent() { return ::IsDebuggerPresent() != 0; }

// Both sources are looked up at run time in DLLs taken from the system
// folder. An import of RtlGenRandom would name advapi32, which forwards it to
// cryptbase.dll, no known DLL: the loader would resolve that forward before
// the setup's first instruction, searching the setup's own folder first.
std::uint64_t Win32Machine::RandomNumber() {
  std::uint64_t number = 0;
  // BCryptGenRandom with the system's preferred generator (Windows 7 and later).
  using BCryptGenRandomFunction = LONG(WINAPI*)(void*, PUCHAR, ULONG, ULONG);
  constexpr ULONG kUseSystemPreferredRng = 0x00000002;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
  const SystemLibrary bcrypt(L"bcrypt.dll");
  if (const auto generate = bcrypt.Entry<BCryptGenRandomFunction>("BCryptGenRandom"); generate != nullptr) {
    if (generate(nullptr, reinterpret_cast<PUCHAR>(&number), sizeof(number), kUseSystemPreferredRng) >= 0)
      return number;
  }
  // RtlGenRandom, exported by advapi32 as SystemFunction036 (older Windows).
  using RtlGenRandomFunction = BOOLEAN(WINAPI*)(PVOID, ULONG);
  const SystemLibrary advapi(L"advapi32.dll");
  if (const auto generate = advapi.Entry<RtlGenRandomFunction>("SystemFunction036"); generate != nullptr) {
    if (generate(&number, sizeof(number))) return number;
  }
  throw std::runtime_error("The system gave no random numbers");
}

}  // namespace setup::platform::win32
