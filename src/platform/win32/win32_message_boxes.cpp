// Message boxes on Windows.
#include "platform/win32/win32_message_boxes.h"

#include "platform/win32/windows_api.h"

namespace setup::platform::win32 {

int Win32MessageBoxes::Show(const std::wstring& text, const std::wstring& caption, std::uint32_t style) {
  return ::MessageBoxExW(nullptr, text.c_str(), caption.c_str(), style, 0);
}

}  // namespace setup::platform::win32
