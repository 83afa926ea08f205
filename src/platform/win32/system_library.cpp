// Loading DLLs from the system folder only.
#include "platform/win32/system_library.h"

#include <cstdint>
#include <vector>

namespace setup::platform::win32 {
namespace {

// The system folder with a trailing backslash; empty when it is unknown.
std::wstring SystemFolder() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  UINT length = ::GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = ::GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return {};
  std::wstring folder(buffer.data(), length);
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

}  // namespace

// Both functions are looked up by name: an import of either would keep the
// setup from starting on a Windows that lacks it.
void RestrictDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return;
  if (const FARPROC entry = ::GetProcAddress(kernel, "SetDefaultDllDirectories"); entry != nullptr) {
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(entry));
    if (setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  }
  if (const FARPROC entry = ::GetProcAddress(kernel, "SetDllDirectoryW"); entry != nullptr) {
    reinterpret_cast<SetDllDirectoryFunction>(reinterpret_cast<void (*)()>(entry))(L"");
  }
}

SystemLibrary::SystemLibrary(const std::wstring& name) {
  module_ = ::LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Windows without the search flags refuses them as an invalid parameter;
  // the full path keeps the lookup in the system folder there too, and the
  // altered search path resolves the DLL's own imports from that folder.
  if (module_ == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    const std::wstring folder = SystemFolder();
    if (!folder.empty())
      module_ = ::LoadLibraryExW((folder + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
}

SystemLibrary::~SystemLibrary() {
  if (Loaded()) ::FreeLibrary(module_);
}

bool SystemLibrary::Loaded() const { return reinterpret_cast<std::uintptr_t>(module_) > 32; }

}  // namespace setup::platform::win32
