// What the setup's top-level windows do alike (see top_level_window.h).
#include "ui/win32/top_level_window.h"

#include <string>

#include "platform/win32/win32_error.h"

namespace setup::ui::win32 {

void RegisterWindowClassOnce(const wchar_t* name, const WindowClassLook& look, const char* what) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = look.procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = look.cursor;
  windowClass.hbrBackground = look.background;
  windowClass.lpszClassName = name;
  if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    platform::win32::ThrowLastError(std::string("Cannot register ") + what);
}

POINT CentredOnWorkArea(int outerWidth, int outerHeight) {
  RECT work{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
    work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  return {work.left + ((work.right - work.left) - outerWidth) / 2,
          work.top + ((work.bottom - work.top) - outerHeight) / 2};
}

void ApplySuggestedRect(HWND window, const RECT& suggested) {
  ::SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace setup::ui::win32
