// What a screen reader is told about a window that draws its own controls:
// one element for the window's client area and one for each drawn control,
// with role, name, value, state, place and default action. The windows'
// Windows side (ui/win32/drawn_accessible.h) hands these out through the
// accessibility interface and decides nothing of its own.
#pragma once
#include <string>
#include <vector>

#include "ui/pixel_rect.h"

namespace setup::ui {

// The kinds of element the drawn windows have.
enum class AccessibleRole { Dialog, PushButton, StaticText, ProgressBar };

// One element. Element 0 of a tree is the window's client area, the others
// its children, numbered from 1 in the order given.
struct AccessibleElement {
  AccessibleRole role = AccessibleRole::Dialog;
  std::wstring name;
  std::wstring value;             // empty: the element has no value
  std::wstring defaultAction;     // empty: the element has no default action
  std::wstring keyboardShortcut;  // empty: no key of its own
  PixelRect place;                // in the window's client pixels
  bool focusable = false;
  bool focused = false;
  bool isDefault = false;  // the button Enter presses
  bool readOnly = false;
};

// The tree of one window: element 0 the client area, then the children.
using AccessibleTree = std::vector<AccessibleElement>;

// What lies at (x, y) in client pixels: the number of the first child whose
// place holds the point, 0 for the client area itself, -1 outside it.
int ElementAt(const AccessibleTree& tree, int x, int y);

// The number of the focused element, -1 when none is.
int FocusedElement(const AccessibleTree& tree);

}  // namespace setup::ui
