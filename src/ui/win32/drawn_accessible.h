// The accessibility interface of a window that draws its own controls: the
// window answers WM_GETOBJECT for its client area with an IAccessible object
// that reports the elements its logic describes (ui/accessible_element.h),
// so that a screen reader finds the drawn buttons, texts and bars. oleacc,
// ole32 and oleaut32 are loaded from the system folder at run time; where
// they are missing the window simply answers as a plain window does.
#pragma once
#include <memory>

#include "platform/win32/system_library.h"
#include "platform/win32/windows_api.h"
#include "ui/accessible_element.h"

namespace setup::ui::win32 {

// What the window tells its accessible object. Called on the window's
// thread, also from inside a screen reader's call while the window's
// message loop runs.
class AccessibleSource {
 public:
  virtual ~AccessibleSource() = default;
  // The window's elements as they are now. May raise.
  virtual ui::AccessibleTree AccessibleElements() = 0;
  // Does the default action of element `element`; false when it has none.
  virtual bool DoDefaultAction(int element) = 0;
};

class DrawnAccessible;

// The accessible side of one window, for as long as the window lives:
// joins a single-threaded COM apartment for this thread (kept until the
// thread ends) and makes the accessible object on the first query. When
// destroyed, it cuts the object off from the window and from every screen
// reader that still holds it. Never raises.
class DrawnAccessibility {
 public:
  explicit DrawnAccessibility(AccessibleSource& source);
  DrawnAccessibility(const DrawnAccessibility&) = delete;
  DrawnAccessibility& operator=(const DrawnAccessibility&) = delete;
  ~DrawnAccessibility();

  // Answers WM_GETOBJECT for `window`: true, with `result` set, for a query
  // of the client area that could be answered; false for any other query
  // or when no answer could be made (the window passes the message on).
  bool Answer(HWND window, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

  // Tells listening screen readers that element `element` of `window` has
  // the focus now, that its name changed, or that its value changed.
  static void NotifyFocus(HWND window, int element) noexcept;
  static void NotifyNameChange(HWND window, int element) noexcept;
  static void NotifyValueChange(HWND window, int element) noexcept;

 private:
  AccessibleSource& source_;
  platform::win32::SystemLibrary ole32_;
  platform::win32::SystemLibrary oleaut32_;
  platform::win32::SystemLibrary oleacc_;
  bool comReady_ = false;      // COM can marshal the object on this thread
  DrawnAccessible* object_ = nullptr;  // one reference held here
};

}  // namespace setup::ui::win32
