// System DLLs loaded from the system folder right at start-up, before any
// window, and kept loaded for the whole run.
#pragma once
#include <memory>
#include <vector>

#include "platform/win32/system_library.h"

namespace setup::platform::win32 {

// Loads every DLL of the list in preloaded_dlls.cpp from the system folder
// and holds it until destroyed. Windows, its common controls, its theme
// engine, WinINet and the shell load many of these later by bare name,
// which the loader looks for beside the setup file and in the current
// folder before the system folder for every DLL outside the known-DLLs
// list; a module already loaded is taken as it is, so no copy planted
// there is ever loaded. A DLL the system lacks is passed over.
class PreloadedDlls {
 public:
  PreloadedDlls();
  PreloadedDlls(const PreloadedDlls&) = delete;
  PreloadedDlls& operator=(const PreloadedDlls&) = delete;

 private:
  std::vector<std::unique_ptr<SystemLibrary>> libraries_;
};

}  // namespace setup::platform::win32
