// The unpack progress window on Windows: a small captioned window with the
// product title, the name of the file being unpacked and a progress bar
// drawn with plain GDI (no common controls needed).
#pragma once
#include <memory>
#include <string>

#include "platform/platform.h"

namespace setup::ui::win32 {

// Creates and shows the window, centred on the screen. Raises
// std::runtime_error when it cannot be created.
std::unique_ptr<platform::ProgressWindow> OpenProgressWindow(const std::wstring& title);

// Dispatches this thread's window messages, waiting up to `milliseconds`
// for the first one.
void ProcessWindowMessages(std::uint32_t milliseconds);

}  // namespace setup::ui::win32
