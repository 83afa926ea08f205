// The Install Options logic: one check box per optional setup item, and the
// ticked states written into SelectedItems by item position; in quiet mode
// the items' default states without the dialog.
#include <vector>

#include "package/header_text.h"
#include "setup/installer.h"

namespace setup {

int TDataModule1::CountOptionalItems() {
  int count = 0;
  for (const package::SetupRecord& item : SetupItems) {
    if (item.Optional != 0) ++count;
  }
  return count;
}

bool TDataModule1::ShowInstallOptions() {
  SelectedItems.fill(false);

  // One box per optional item, in table order; each remembers its item's
  // position (the box's tag).
  std::vector<sys::OptionBox> boxes;
  std::vector<std::size_t> tags;
  for (std::size_t position = 0; position < SetupItems.size(); ++position) {
    const package::SetupRecord& item = SetupItems[position];
    if (item.Optional == 0) continue;
    boxes.push_back({HeaderText(os.session, item.Caption), item.DefaultChecked != 0});
    tags.push_back(position);
  }

  const auto ticked = os.windows.ShowInstallOptions(HeaderText(os.session, PackageHeader.OptionsCaption),
                                                    HeaderText(os.session, PackageHeader.OptionsHeading), boxes);
  if (!ticked) return false;

  for (std::size_t box = 0; box < tags.size() && box < ticked->size(); ++box) {
    if (tags[box] < SelectedItems.size()) SelectedItems[tags[box]] = (*ticked)[box];
  }
  return true;
}

void TDataModule1::SelectDefaultItems() {
  SelectedItems.fill(false);
  for (std::size_t position = 0; position < SetupItems.size() && position < SelectedItems.size(); ++position) {
    const package::SetupRecord& item = SetupItems[position];
    if (item.Optional != 0) SelectedItems[position] = item.DefaultChecked != 0;
  }
}

}  // namespace setup
