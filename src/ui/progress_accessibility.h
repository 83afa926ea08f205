// What a screen reader finds in the unpack progress window, which draws its
// file name and bar itself: a dialog named after the product holding the
// file name as a text and a progress bar labelled by it, whose value is the
// share done in whole percent ("42%").
#pragma once
#include <string>

#include "ui/accessible_element.h"
#include "ui/dpi_scale.h"

namespace setup::ui {

// Child numbers in the progress window's tree.
inline constexpr int kProgressNameChild = 1;
inline constexpr int kProgressBarChild = 2;

// The share done as a screen reader reads it: `permille` in whole percent,
// rounded down and held to 0..100, followed by "%".
std::wstring ProgressValueText(int permille);

// The tree of the progress window titled `title` showing `fileName` and
// `permille`, its places at `scale`.
AccessibleTree ProgressAccessibleTree(const std::wstring& title, const std::wstring& fileName, int permille,
                                      const DpiScale& scale);

}  // namespace setup::ui
