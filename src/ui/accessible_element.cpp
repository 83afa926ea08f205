// Hit test and focus over an accessible tree (see accessible_element.h).
#include "ui/accessible_element.h"

namespace setup::ui {

int ElementAt(const AccessibleTree& tree, int x, int y) {
  if (tree.empty() || !tree[0].place.Contains(x, y)) return -1;
  for (std::size_t i = 1; i < tree.size(); ++i) {
    if (tree[i].place.Contains(x, y)) return static_cast<int>(i);
  }
  return 0;
}

int FocusedElement(const AccessibleTree& tree) {
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].focused) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace setup::ui
