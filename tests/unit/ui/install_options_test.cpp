// The Install Options logic: one box per optional item in table order, and
// each box's state landing in SelectedItems at its item's position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "setup/installer.h"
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
    installer.PackageHeader.OptionsCaption.assign("Options");
    installer.PackageHeader.OptionsHeading.assign("Pick extras");
    // Positions 0 and 2 optional (with flags other than 1 for true), 1 not,
    // 3 optional and unticked.
    installer.SetupItems = {Item(true, true, "First"), Item(false, true, "Always"), Item(true, false, "Second"),
                            Item(true, false, "Third")};
    installer.SetupItems[2].Optional = 0x80;
  }
  void Answer(std::optional<std::vector<bool>> ticked) {
    fx.windows.optionsAnswer = [ticked](const std::vector<platform::OptionBox>&) { return ticked; };
  }

  fake::FakePlatform fx;
  TDataModule1 installer{fx.platform};
};

TEST_F(InstallOptionsTest, OneBoxPerOptionalItemInTableOrder) {
  EXPECT_EQ(installer.CountOptionalItems(), 3);
  EXPECT_TRUE(installer.ShowInstallOptions());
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
  installer.SelectedItems[1] = true;  // stale state from before is cleared
  Answer(std::vector<bool>{false, true, true});
  EXPECT_TRUE(installer.ShowInstallOptions());
  EXPECT_FALSE(installer.SelectedItems[0]);
  EXPECT_FALSE(installer.SelectedItems[1]);
  EXPECT_TRUE(installer.SelectedItems[2]);
  EXPECT_TRUE(installer.SelectedItems[3]);
  EXPECT_FALSE(installer.SelectedItems[4]);
}

TEST_F(InstallOptionsTest, NotConfirmedLeavesNothingSelected) {
  installer.SelectedItems.fill(true);
  Answer(std::nullopt);
  EXPECT_FALSE(installer.ShowInstallOptions());
  for (bool selected : installer.SelectedItems) EXPECT_FALSE(selected);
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
