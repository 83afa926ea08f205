// The Install Options logic: one box per optional item in table order,
// each box's state landing in the selection at its item's position, and
// the defaults a run without the dialog takes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "package/records.h"
#include "ui/install_options.h"
#include "ui/options_layout.h"

namespace setup {
namespace {

package::SetupRecord Item(bool optional, bool defaultChecked, const std::string& caption) {
  package::SetupRecord item{};
  item.Optional = optional ? 1 : 0;
  item.DefaultChecked = defaultChecked ? 1 : 0;
  item.Caption.assign(caption);
  return item;
}

class InstallOptionsTest : public ::testing::Test {
 protected:
  InstallOptionsTest() {
    header.OptionsCaption.assign("Options");
    header.OptionsHeading.assign("Pick extras");
    // Positions 0 and 2 optional (with flags other than 1 for true), 1 not,
    // 3 optional and unticked.
    items = {Item(true, true, "First"), Item(false, true, "Always"), Item(true, false, "Second"),
             Item(true, false, "Third")};
    items[2].Optional = 0x80;
  }
  void Answer(std::optional<std::vector<bool>> ticked) {
    fx.windows.optionsAnswer = [ticked](const std::vector<platform::OptionBox>&) { return ticked; };
  }
  std::optional<ui::ItemSelection> Show() { return ui::ShowInstallOptions(fx.platform, items, header); }

  fake::FakePlatform fx;
  package::PackageHeader header{};
  std::vector<package::SetupRecord> items;
};

TEST_F(InstallOptionsTest, OneBoxPerOptionalItemInTableOrder) {
  EXPECT_EQ(ui::CountOptionalItems(items), 3);
  EXPECT_TRUE(Show());
  ASSERT_EQ(fx.windows.options.size(), 1u);
  const auto& shown = fx.windows.options[0];
  EXPECT_EQ(shown.caption, L"Options");
  EXPECT_EQ(shown.heading, L"Pick extras");
  ASSERT_EQ(shown.boxes.size(), 3u);
  EXPECT_EQ(shown.boxes[0].caption, L"First");
  EXPECT_TRUE(shown.boxes[0].checked);
  EXPECT_EQ(shown.boxes[1].caption, L"Second");
  EXPECT_FALSE(shown.boxes[1].checked);
  EXPECT_EQ(shown.boxes[2].caption, L"Third");
}

TEST_F(InstallOptionsTest, TickedStatesLandAtTheItemPositions) {
  Answer(std::vector<bool>{false, true, true});
  const std::optional<ui::ItemSelection> selected = Show();
  ASSERT_TRUE(selected);
  EXPECT_FALSE((*selected)[0]);
  EXPECT_FALSE((*selected)[1]);
  EXPECT_TRUE((*selected)[2]);
  EXPECT_TRUE((*selected)[3]);
  EXPECT_FALSE((*selected)[4]);
}

TEST_F(InstallOptionsTest, NotConfirmedSelectsNothing) {
  Answer(std::nullopt);
  EXPECT_FALSE(Show());
}

TEST_F(InstallOptionsTest, DefaultsAreTheOptionalItemsDefaultChecked) {
  const ui::ItemSelection defaults = ui::DefaultSelection(items);
  EXPECT_TRUE(defaults[0]);
  EXPECT_FALSE(defaults[1]);  // not optional: it always runs, whatever its flag
  EXPECT_FALSE(defaults[2]);
  EXPECT_FALSE(defaults[3]);
}

TEST(InstallOptionsLayout, BoxesStand18ApartAndTheDialogGrowsWithThem) {
  EXPECT_EQ(ui::OptionBoxPlace(0), (ui::PixelRect{10, 30, 220, 20}));
  EXPECT_EQ(ui::OptionBoxPlace(1), (ui::PixelRect{10, 48, 220, 20}));
  EXPECT_EQ(ui::OptionBoxPlace(99), (ui::PixelRect{10, 30 + 18 * 99, 220, 20}));
  EXPECT_EQ(ui::OptionsOuterHeight(1), 118);
  EXPECT_EQ(ui::OptionsOuterHeight(2), 136);
  // OK keeps its designed distance to the bottom edge: top 52 on 75, 23 above the edge.
  EXPECT_EQ(ui::OptionsOkPlace(75), (ui::PixelRect{86, 52, 63, 21}));
  EXPECT_EQ(ui::OptionsOkPlace(111), (ui::PixelRect{86, 88, 63, 21}));
}

}  // namespace
}  // namespace setup
