// Message boxes on Windows (MessageBoxExW).
#pragma once
#include "platform/platform.h"

namespace setup::platform::win32 {

// The MessageBoxes seam: MessageBoxExW with no owner window and language 0.
class Win32MessageBoxes final : public platform::MessageBoxes {
 public:
  int Show(const std::wstring& text, const std::wstring& caption, std::uint32_t style) override;
};

}  // namespace setup::platform::win32
