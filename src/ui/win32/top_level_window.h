// What the setup's top-level windows do alike: a window class registered
// once per run, a place centred on the work area, and the size and place
// Windows suggests when a window moves to a screen of another pixel density.
#pragma once
#include "platform/win32/windows_api.h"

namespace setup::ui::win32 {

// How a top-level window class looks: its procedure, cursor (nullptr when
// the window sets its own on WM_SETCURSOR) and background brush.
struct WindowClassLook {
  WNDPROC procedure = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

// Registers the class `name` of this module with `look`, once: a class that
// is already registered is left as it is. Raises, naming `what`, when the
// class cannot be registered.
void RegisterWindowClassOnce(const wchar_t* name, const WindowClassLook& look, const char* what);

// The top-left corner that centres a window of `outerWidth` x `outerHeight`
// on the main screen's work area (the whole screen when the work area is
// unknown).
POINT CentredOnWorkArea(int outerWidth, int outerHeight);

// Moves and sizes `window` to `suggested`, as WM_DPICHANGED hands it.
void ApplySuggestedRect(HWND window, const RECT& suggested);

}  // namespace setup::ui::win32
