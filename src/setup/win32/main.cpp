// setup.exe's entry: builds the Windows platform and runs the setup on it.
// RunSetup handles every error itself and gives the exit code.
#include "platform/win32/preloaded_dlls.h"
#include "platform/win32/system_library.h"
#include "platform/win32/windows_api.h"
#include "setup/startup.h"
#include "setup/win32/win32_platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything else loads a DLL: none from the setup's own folder or
  // the current folder, which may hold whatever else was downloaded.
  setup::platform::win32::RestrictDllSearchToSystemFolder();
  // The system DLLs that would later be loaded by bare name, loaded now from
  // the system folder, so every later load finds them already there.
  const setup::platform::win32::PreloadedDlls preloaded;
  setup::win32::Win32Platform platform;
  return setup::RunSetup(platform.Get());
}
