// What a screen reader finds on the welcome screen: the buttons' names by
// the user's interface language, the tree with its places, states and
// default actions, the hit test against the button zones, and the names
// the welcome step hands to the window.
#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "jpeg_support.h"
#include "package/records.h"
#include "ui/welcome_accessibility.h"
#include "ui/welcome_layout.h"
#include "ui/welcome_screen.h"

namespace setup {
namespace {

using ui::AccessibleRole;
using ui::WelcomeAction;

TEST(WelcomeAccessibility, ButtonNamesFollowTheInterfaceLanguage) {
  struct Case {
    std::uint16_t language;
    const wchar_t* confirm;
    const wchar_t* cancel;
  };
  const Case cases[] = {
      {0x0407, L"Installieren", L"Abbrechen"},  // German (Germany)
      {0x0807, L"Installieren", L"Abbrechen"},  // German (Switzerland)
      {0x0C07, L"Installieren", L"Abbrechen"},  // German (Austria)
      {0x040C, L"Installer", L"Annuler"},       // French (France)
      {0x0C0C, L"Installer", L"Annuler"},       // French (Canada)
      {0x0409, L"Install", L"Cancel"},          // English (United States)
      {0x0809, L"Install", L"Cancel"},          // English (United Kingdom)
      {0x0410, L"Install", L"Cancel"},          // Italian: English
      {0x0413, L"Install", L"Cancel"},          // Dutch: English
      {0x0000, L"Install", L"Cancel"},          // unknown
      {0x0007, L"Installieren", L"Abbrechen"},  // German, no region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const ui::WelcomeButtonNames names = ui::WelcomeButtonNamesFor(c.language);
    EXPECT_EQ(names.confirm, c.confirm);
    EXPECT_EQ(names.cancel, c.cancel);
  }
}

TEST(WelcomeAccessibility, TreeIsADialogWithTwoButtonsOnTheZones) {
  const ui::AccessibleTree tree =
      ui::WelcomeAccessibleTree(L"Quorvix", {L"Installer", L"Annuler"}, 400, 269, /*windowFocused=*/true);
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].role, AccessibleRole::Dialog);
  EXPECT_EQ(tree[0].name, L"Quorvix");
  EXPECT_EQ(tree[0].place, (ui::PixelRect{0, 0, 400, 269}));
  EXPECT_TRUE(tree[0].defaultAction.empty());
  EXPECT_FALSE(tree[0].focused);

  const auto& confirm = tree[ui::kWelcomeConfirmChild];
  EXPECT_EQ(confirm.role, AccessibleRole::PushButton);
  EXPECT_EQ(confirm.name, L"Installer");
  EXPECT_EQ(confirm.defaultAction, L"Press");
  EXPECT_EQ(confirm.place, (ui::PixelRect{68, 237, 120, 24}));  // x 68..187, y 237..260
  EXPECT_TRUE(confirm.focusable && confirm.focused && confirm.isDefault);
  EXPECT_EQ(confirm.keyboardShortcut, L"Enter");

  const auto& cancel = tree[ui::kWelcomeCancelChild];
  EXPECT_EQ(cancel.role, AccessibleRole::PushButton);
  EXPECT_EQ(cancel.name, L"Annuler");
  EXPECT_EQ(cancel.defaultAction, L"Press");
  EXPECT_EQ(cancel.place, (ui::PixelRect{201, 237, 120, 24}));  // x 201..320, y 237..260
  EXPECT_TRUE(cancel.focusable);
  EXPECT_FALSE(cancel.focused || cancel.isDefault);
  EXPECT_EQ(cancel.keyboardShortcut, L"Esc");

  EXPECT_EQ(ui::FocusedElement(tree), ui::kWelcomeConfirmChild);
  // Without the keyboard focus nothing of the window is focused.
  EXPECT_EQ(ui::FocusedElement(ui::WelcomeAccessibleTree(L"Quorvix", {L"I", L"C"}, 400, 269, false)), -1);

  EXPECT_EQ(ui::WelcomeDefaultAction(ui::kWelcomeConfirmChild), WelcomeAction::Confirm);
  EXPECT_EQ(ui::WelcomeDefaultAction(ui::kWelcomeCancelChild), WelcomeAction::Cancel);
  EXPECT_EQ(ui::WelcomeDefaultAction(0), WelcomeAction::None);
  EXPECT_EQ(ui::WelcomeDefaultAction(3), WelcomeAction::None);
  EXPECT_EQ(ui::WelcomeDefaultAction(-1), WelcomeAction::None);
}

// The hit test names the button whose zone a click would hit, and the
// default action of that button does what the click does, at every point.
TEST(WelcomeAccessibility, HitTestAndDefaultActionMatchTheClickZones) {
  const ui::AccessibleTree tree = ui::WelcomeAccessibleTree(L"Quorvix", {L"Install", L"Cancel"}, 400, 269, true);
  struct Case {
    int x, y, element;
  };
  const Case cases[] = {
      {68, 237, 1},  {187, 260, 1}, {67, 237, 0},  {188, 250, 0}, {200, 250, 0}, {201, 237, 2},
      {320, 260, 2}, {320, 261, 0}, {321, 250, 0}, {0, 0, 0},     {399, 268, 0}, {400, 100, -1},
      {100, 269, -1}, {-1, 240, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(ui::ElementAt(tree, c.x, c.y), c.element);
  }
  for (int y = 230; y < 269; ++y) {
    for (int x = 0; x < 400; ++x) {
      const int element = ui::ElementAt(tree, x, y);
      ASSERT_EQ(ui::WelcomeDefaultAction(element), ui::ZoneAt(x, y)) << x << "," << y;
    }
  }
}

// The window is never scaled: the tree's places are the picture's at every
// screen density.
TEST(WelcomeAccessibility, ZonePlacesAreThePicturesAtEveryDensity) {
  for (int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    EXPECT_EQ(ui::ZonePlace(WelcomeAction::Confirm), (ui::PixelRect{68, 237, 120, 24}));
    EXPECT_EQ(ui::ZonePlace(WelcomeAction::Cancel), (ui::PixelRect{201, 237, 120, 24}));
    EXPECT_EQ(ui::TextMetricsAt(dpi).versionTop, ui::kVersionLine.top);
  }
  EXPECT_EQ(ui::ZonePlace(WelcomeAction::None), (ui::PixelRect{}));
}

TEST(WelcomeAccessibility, WelcomeStepNamesTheButtonsInTheSessionsLanguage) {
  const std::vector<std::uint8_t> jpeg = testing::MakeJpeg(400, 269);
  struct Case {
    std::uint16_t language;
    const wchar_t* confirm;
    const wchar_t* cancel;
  };
  for (const Case& c : {Case{0x0407, L"Installieren", L"Abbrechen"}, Case{0x040C, L"Installer", L"Annuler"},
                        Case{0x0419, L"Install", L"Cancel"}}) {
    SCOPED_TRACE(c.language);
    fake::FakePlatform fx;
    fx.session.userInterfaceLanguage = c.language;
    package::PackageHeader header{};
    header.Title.assign(std::string("Quorvix"));
    ui::ShowWelcomeScreen(fx.platform, jpeg, header);
    ASSERT_EQ(fx.windows.welcomes.size(), 1u);
    EXPECT_EQ(fx.windows.welcomes[0].confirmName, c.confirm);
    EXPECT_EQ(fx.windows.welcomes[0].cancelName, c.cancel);
  }
}

}  // namespace
}  // namespace setup
