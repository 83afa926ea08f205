// The Install Options logic (see install_options.h).
#include "ui/install_options.h"

#include <vector>

#include "package/header_text.h"

namespace setup::ui {

int CountOptionalItems(const std::vector<package::SetupRecord>& items) {
  int count = 0;
  for (const package::SetupRecord& item : items) {
    if (item.Optional != 0) ++count;
  }
  return count;
}

std::optional<ItemSelection> ShowInstallOptions(platform::Platform& os, const std::vector<package::SetupRecord>& items,
                                                const package::PackageHeader& header) {
  // One box per optional item, in table order; each remembers its item's
  // position (the box's tag).
  std::vector<platform::OptionBox> boxes;
  std::vector<std::size_t> tags;
  for (std::size_t position = 0; position < items.size(); ++position) {
    const package::SetupRecord& item = items[position];
    if (item.Optional == 0) continue;
    boxes.push_back({package::HeaderText(os.session, item.Caption), item.DefaultChecked != 0});
    tags.push_back(position);
  }

  const auto ticked = os.windows.ShowInstallOptions(package::HeaderText(os.session, header.OptionsCaption),
                                                    package::HeaderText(os.session, header.OptionsHeading), boxes);
  if (!ticked) return std::nullopt;

  ItemSelection selected{};
  for (std::size_t box = 0; box < tags.size() && box < ticked->size(); ++box) {
    if (tags[box] < selected.size()) selected[tags[box]] = (*ticked)[box];
  }
  return selected;
}

ItemSelection DefaultSelection(const std::vector<package::SetupRecord>& items) {
  ItemSelection selected{};
  for (std::size_t position = 0; position < items.size() && position < selected.size(); ++position) {
    const package::SetupRecord& item = items[position];
    if (item.Optional != 0) selected[position] = item.DefaultChecked != 0;
  }
  return selected;
}

}  // namespace setup::ui
