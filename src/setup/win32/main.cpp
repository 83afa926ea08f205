// setup.exe's entry: builds the Windows platform and runs the setup on it.
// RunSetup handles every error itself and gives the exit code.
#include "setup/startup.h"
#include "setup/win32/win32_platform.h"
#include "system/win32/system_library.h"
#include "system/win32/windows_api.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything else loads a DLL: none from the setup's own folder or
  // the current folder, which may hold whatever else was downloaded.
  setup::win32::RestrictDllSearchToSystemFolder();
  setup::win32::Win32Platform platform;
  return setup::RunSetup(platform.Get());
}
