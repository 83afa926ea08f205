/* idle.exe: imports what setup.exe imports and ends at its first
 * instruction. A DLL that Wine loads for it was loaded before any code of
 * the program ran, so no program could have kept it out. */
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  (void)instance; (void)previous; (void)commandLine; (void)show;
  return 0;
}

/* Never called: keeps one import of each DLL setup.exe imports. */
void KeepImports(void) {
  HKEY key = NULL;
  RegCloseKey(key);
  DeleteObject(NULL);
  DestroyWindow(NULL);
  DragFinish(NULL);
}
