// What a screen reader finds in the unpack progress window: the file name
// as the bar's label and the share done as its value, at the window's scale.
#include <gtest/gtest.h>

#include "ui/progress_accessibility.h"
#include "ui/progress_layout.h"

namespace setup::ui {
namespace {

TEST(ProgressAccessibility, ValueIsTheShareInWholePercent) {
  const std::pair<int, const wchar_t*> cases[] = {{-1, L"0%"},   {0, L"0%"},     {9, L"0%"},    {10, L"1%"},
                                                  {425, L"42%"}, {999, L"99%"},  {1000, L"100%"}, {1500, L"100%"}};
  for (const auto& [permille, text] : cases) EXPECT_EQ(ProgressValueText(permille), text) << permille;
}

TEST(ProgressAccessibility, TreeHoldsTheNameAndTheBarAtTheWindowsScale) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    const DpiScale scale(dpi);
    const AccessibleTree tree = ProgressAccessibleTree(L"Quorvix", L"big.bin", 425, scale);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].role, AccessibleRole::Dialog);
    EXPECT_EQ(tree[0].name, L"Quorvix");
    EXPECT_EQ(tree[0].place, (PixelRect{0, 0, scale(kProgressClientWidth), scale(kProgressClientHeight)}));
    EXPECT_EQ(tree[kProgressNameChild].role, AccessibleRole::StaticText);
    EXPECT_EQ(tree[kProgressNameChild].name, L"big.bin");
    EXPECT_EQ(tree[kProgressNameChild].place, scale(kProgressName));
    const AccessibleElement& bar = tree[kProgressBarChild];
    EXPECT_EQ(bar.role, AccessibleRole::ProgressBar);
    EXPECT_EQ(bar.name, L"big.bin");
    EXPECT_EQ(bar.value, L"42%");
    EXPECT_EQ(bar.place, scale(kProgressBar));
    EXPECT_TRUE(bar.readOnly);
    EXPECT_TRUE(bar.defaultAction.empty());
    // Nothing in it takes the keyboard focus.
    EXPECT_EQ(FocusedElement(tree), -1);
    // The hit test finds the bar in its middle and the window between the two.
    const PixelRect b = scale(kProgressBar);
    EXPECT_EQ(ElementAt(tree, b.left + b.width / 2, b.top + b.height / 2), kProgressBarChild);
    EXPECT_EQ(ElementAt(tree, 1, 1), 0);
    EXPECT_EQ(ElementAt(tree, scale(kProgressClientWidth), 1), -1);
  }
}

}  // namespace
}  // namespace setup::ui
