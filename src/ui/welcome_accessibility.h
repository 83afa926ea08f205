// What a screen reader finds on the welcome screen, a picture with two drawn
// buttons: a dialog named after the product with two push buttons at the
// button zones, named in the user's interface language, whose default
// action ("Press") does what a click on the zone does. The focus stands on
// the confirming button while the window has the keyboard focus, since
// Enter and Space confirm.
#pragma once
#include <cstdint>
#include <string>

#include "ui/accessible_element.h"
#include "ui/welcome_layout.h"

namespace setup::ui {

// The two buttons' names.
struct WelcomeButtonNames {
  std::wstring confirm;
  std::wstring cancel;
};

// The names for a Windows language identifier (LANGID) of the user's
// interface: German "Installieren" / "Abbrechen", French "Installer" /
// "Annuler", every other language (and an unknown one, 0) English "Install"
// / "Cancel". Only the primary language counts, so Swiss German is German.
WelcomeButtonNames WelcomeButtonNamesFor(std::uint16_t languageId);

// Child numbers in the welcome screen's tree.
inline constexpr int kWelcomeConfirmChild = 1;
inline constexpr int kWelcomeCancelChild = 2;

// The tree of a welcome screen `width` x `height` pixels titled `title`;
// `windowFocused` tells whether the window has the keyboard focus.
AccessibleTree WelcomeAccessibleTree(const std::wstring& title, const WelcomeButtonNames& names, int width,
                                     int height, bool windowFocused);

// What the default action of element `element` does: confirm or cancel for
// the two buttons, nothing for the window itself or an unknown number.
WelcomeAction WelcomeDefaultAction(int element);

}  // namespace setup::ui
