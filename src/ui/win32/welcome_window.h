// The welcome screen on Windows: a borderless, white, centred window of the
// picture's size that draws the picture and its two texts and forwards
// clicks, keys, the cursor and the hit test to the rules of
// ui/welcome_layout.h.
#pragma once
#include "platform/platform.h"

namespace setup::ui::win32 {

// Shows the welcome screen modally; true when it ended with OK (a confirm
// click or Enter/Space released), false for Cancel (a cancel click, Escape
// released, the system's close command). An error raised while it is shown
// ends it and is raised again here.
bool RunWelcomeWindow(const platform::WelcomeScreen& screen);

}  // namespace setup::ui::win32
