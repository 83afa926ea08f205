// A modal dialog built at run time: an empty in-memory dialog template shown
// with DialogBoxIndirectParamW, whose controls a subclass creates with
// CreateWindowExW. No resource script is needed.
#pragma once
#include <exception>
#include <string>

#include "platform/win32/windows_api.h"

namespace setup::ui::win32 {

class ModalDialog {
 public:
  virtual ~ModalDialog() = default;

  // Shows the dialog modally and returns the code it was ended with (see
  // End). An error raised inside a handler never crosses the window
  // procedure: it ends the dialog and is raised again here.
  INT_PTR Run(const std::wstring& title, DWORD style);

 protected:
  // Creates the controls and gives one of them the focus; `window` is the dialog.
  virtual void OnInit(HWND window) = 0;
  // A WM_COMMAND from control `id` with notification `code`.
  virtual void OnCommand(HWND window, int id, int code) = 0;
  // A WM_NOTIFY from a common control.
  virtual void OnNotify(HWND, const NMHDR&) {}
  // The window's close button (or Alt+F4).
  virtual void OnClose(HWND window) = 0;
  // The dialog's client area has become width x height pixels.
  virtual void OnSize(HWND, int /*width*/, int /*height*/) {}
  // The window moved to a screen of another pixel density (per-monitor
  // awareness): `suggested` is the outer rectangle Windows proposes. The
  // default takes it; dialogs that scale also place their controls anew.
  virtual void OnDpiChanged(HWND window, int dpi, const RECT& suggested);
  // The background brush for a static or read-only control about to be
  // drawn; nullptr keeps the system's own.
  virtual HBRUSH OnControlColour(HWND /*control*/, HDC) { return nullptr; }

  // Ends the dialog with `code`, the result of Run.
  static void End(HWND window, INT_PTR code) { ::EndDialog(window, code); }
  // Creates a child control at a place given in client pixels.
  static HWND AddControl(HWND window, const wchar_t* className, const std::wstring& text, DWORD style, int left,
                         int top, int width, int height, int id, HFONT font, DWORD exStyle = 0);
  // Gives the dialog a client area of width x height pixels, centred on the screen.
  static void SetClientSizeCentred(HWND window, int width, int height);
  // Gives the dialog an outer height (title bar and borders included) of
  // `outerHeight` and a client width of `clientWidth`, centred on the screen.
  static void SetOuterHeightCentred(HWND window, int clientWidth, int outerHeight);

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::exception_ptr error_;
};

}  // namespace setup::ui::win32
