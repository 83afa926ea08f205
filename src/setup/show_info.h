// The one information message box, as the windows-and-boxes conversation
// (setup/conversation.h) shows it.
#pragma once
#include <string>

#include "platform/platform.h"

namespace setup {

// Shows `text` with the caption "Info", the information icon and an OK
// button, no owner window; returns when the user closed the box.
void ShowInfo(platform::Platform& os, const std::wstring& text);

}  // namespace setup
