// The welcome screen's accessible tree (see welcome_accessibility.h).
#include "ui/welcome_accessibility.h"

namespace setup::ui {
namespace {

// Primary language identifiers (the low 10 bits of a LANGID).
constexpr std::uint16_t kLanguageGerman = 0x07;
constexpr std::uint16_t kLanguageFrench = 0x0C;
constexpr std::uint16_t kPrimaryLanguageMask = 0x03FF;

AccessibleElement Button(const std::wstring& name, const wchar_t* key, WelcomeAction zone, bool focused,
                         bool isDefault) {
  AccessibleElement button;
  button.role = AccessibleRole::PushButton;
  button.name = name;
  button.defaultAction = L"Press";
  button.keyboardShortcut = key;
  button.place = ZonePlace(zone);
  button.focusable = true;
  button.focused = focused;
  button.isDefault = isDefault;
  return button;
}

}  // namespace

WelcomeButtonNames WelcomeButtonNamesFor(std::uint16_t languageId) {
  switch (languageId & kPrimaryLanguageMask) {
    case kLanguageGerman:
      return {L"Installieren", L"Abbrechen"};
    case kLanguageFrench:
      return {L"Installer", L"Annuler"};
    default:
      return {L"Install", L"Cancel"};
  }
}

AccessibleTree WelcomeAccessibleTree(const std::wstring& title, const WelcomeButtonNames& names, int width,
                                     int height, bool windowFocused) {
  AccessibleElement window;
  window.role = AccessibleRole::Dialog;
  window.name = title;
  window.place = {0, 0, width, height};
  window.focusable = true;
  // Enter and Space confirm, Escape cancels: the keys are the buttons' shortcuts.
  return {window, Button(names.confirm, L"Enter", WelcomeAction::Confirm, windowFocused, true),
          Button(names.cancel, L"Esc", WelcomeAction::Cancel, false, false)};
}

WelcomeAction WelcomeDefaultAction(int element) {
  switch (element) {
    case kWelcomeConfirmChild:
      return WelcomeAction::Confirm;
    case kWelcomeCancelChild:
      return WelcomeAction::Cancel;
    default:
      return WelcomeAction::None;
  }
}

}  // namespace setup::ui
