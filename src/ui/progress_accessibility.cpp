// The unpack progress window's accessible tree (see progress_accessibility.h).
#include "ui/progress_accessibility.h"

#include "ui/progress_layout.h"

namespace setup::ui {

std::wstring ProgressValueText(int permille) {
  const int clamped = permille < 0 ? 0 : permille > 1000 ? 1000 : permille;
  return std::to_wstring(clamped / 10) + L"%";
}

AccessibleTree ProgressAccessibleTree(const std::wstring& title, const std::wstring& fileName, int permille,
                                      const DpiScale& scale) {
  AccessibleElement window;
  window.role = AccessibleRole::Dialog;
  window.name = title;
  window.place = {0, 0, scale(kProgressClientWidth), scale(kProgressClientHeight)};

  AccessibleElement name;
  name.role = AccessibleRole::StaticText;
  name.name = fileName;
  name.place = scale(kProgressName);
  name.readOnly = true;

  // The file name above the bar is the bar's label.
  AccessibleElement bar;
  bar.role = AccessibleRole::ProgressBar;
  bar.name = fileName;
  bar.value = ProgressValueText(permille);
  bar.place = scale(kProgressBar);
  bar.readOnly = true;
  return {window, name, bar};
}

}  // namespace setup::ui
