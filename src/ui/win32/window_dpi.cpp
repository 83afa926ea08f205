// The pixels per inch of a window's screen (see window_dpi.h).
#include "ui/win32/window_dpi.h"

namespace setup::ui::win32 {

ui::DpiScale WindowScale(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // user32 is loaded in every process with windows; nothing is loaded here.
  if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
    const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(::GetProcAddress(user32, "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
      const UINT dpi = getDpiForWindow(window);
      if (dpi != 0) return ui::DpiScale(static_cast<int>(dpi));
    }
  }
  return ScreenScale();
}

ui::DpiScale ScreenScale() {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return ui::DpiScale();
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return ui::DpiScale(dpi);
}

}  // namespace setup::ui::win32
