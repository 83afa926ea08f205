// The pixels per inch of the screen a window is on, as the layouts need it
// (ui/dpi_scale.h). The program declares per-monitor awareness in its
// manifest, so these are the screen's real values, not a virtual 96.
#pragma once
#include "platform/win32/windows_api.h"
#include "ui/dpi_scale.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace setup::ui::win32 {

// The scale for `window`'s screen: GetDpiForWindow where Windows has it
// (Windows 10 version 1607 and later), else the screen's LOGPIXELSY.
ui::DpiScale WindowScale(HWND window);

// The scale of the main screen, for a window about to be created.
ui::DpiScale ScreenScale();

}  // namespace setup::ui::win32
