// DLLs the setup loads at run time, taken from the system folder only, and
// the process-wide DLL search restriction set at start-up.
#pragma once
#include <string>

#include "platform/win32/windows_api.h"

namespace setup::platform::win32 {

// Restricts the DLL search of the whole process to the system folder, so no
// DLL is ever taken from the setup's own folder or the current folder:
// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), looked up by name;
// where the system lacks it, SetDllDirectoryW(L"") drops at least the current
// folder. Called first thing in the process, before any window or box.
void RestrictDllSearchToSystemFolder();

// A DLL loaded from the system folder; FreeLibrary when destroyed.
class SystemLibrary {
 public:
  // Loads `name` (a bare file name such as L"wininet.dll") from the system
  // folder: LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32, or by its full
  // path in the system folder where that flag is unknown.
  explicit SystemLibrary(const std::wstring& name);
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;
  ~SystemLibrary();

  // The old rule of the loader: a module handle of 32 or less is a failure.
  bool Loaded() const;
  HMODULE Get() const { return module_; }

  // The exported function `entry` as type Function; nullptr when the DLL did
  // not load or does not export it.
  template <typename Function>
  Function Entry(const char* entry) const {
    if (!Loaded()) return nullptr;
    const FARPROC address = ::GetProcAddress(module_, entry);
    // Via void(*)() so the compiler accepts the change of function type.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace setup::platform::win32
