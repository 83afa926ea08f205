// A modal dialog built at run time.
#include "ui/win32/modal_dialog.h"

#include <cstring>
#include <vector>

#include "platform/win32/win32_error.h"
#include "ui/win32/top_level_window.h"
#include "ui/win32/window_dpi.h"

namespace setup::ui::win32 {
namespace {

// Result of Run when a handler raised an error.
constexpr INT_PTR kEndedByError = -2;

// An in-memory DLGTEMPLATE with no menu, the default class, `title` and no
// controls. The template must be DWORD-aligned, hence DWORD storage.
std::vector<DWORD> BuildTemplate(const std::wstring& title, DWORD style) {
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  DLGTEMPLATE header{};
  header.style = style;
  header.cdit = 0;
  header.x = header.y = header.cx = header.cy = 0;  // sized in WM_INITDIALOG
  std::memcpy(words.data(), &header, sizeof(header));
  words.push_back(0);  // no menu
  words.push_back(0);  // the predefined dialog class
  for (wchar_t c : title) words.push_back(static_cast<WORD>(c));
  words.push_back(0);
  std::vector<DWORD> storage((words.size() + 1) / 2, 0);
  std::memcpy(storage.data(), words.data(), words.size() * sizeof(WORD));
  return storage;
}

void CentreOnScreen(HWND window, int outerWidth, int outerHeight) {
  const POINT place = CentredOnWorkArea(outerWidth, outerHeight);
  ::SetWindowPos(window, nullptr, place.x, place.y, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT OuterForClient(HWND window, int width, int height) {
  RECT rect{0, 0, width, height};
  ::AdjustWindowRectEx(&rect, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
  return rect;
}

}  // namespace

INT_PTR ModalDialog::Run(const std::wstring& title, DWORD style) {
  const std::vector<DWORD> dialogTemplate = BuildTemplate(title, style);
  error_ = nullptr;
  const INT_PTR result =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
                                nullptr, &ModalDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  if (error_) std::rethrow_exception(error_);
  if (result == -1) platform::win32::ThrowLastError("Cannot show the dialog");
  return result;
}

INT_PTR CALLBACK ModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) ::SetWindowLongPtrW(window, DWLP_USER, lParam);
  auto* self = reinterpret_cast<ModalDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
  if (self == nullptr) return FALSE;
  try {
    return self->Handle(window, message, wParam, lParam);
  } catch (...) {
    self->error_ = std::current_exception();
    ::EndDialog(window, kEndedByError);
    return TRUE;
  }
}

INT_PTR ModalDialog::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInit(window);
      return FALSE;  // OnInit has set the focus
    case WM_COMMAND:
      OnCommand(window, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY:
      OnNotify(window, *reinterpret_cast<const NMHDR*>(lParam));
      return TRUE;
    case WM_CLOSE:
      OnClose(window);
      return TRUE;
    case WM_SIZE:
      OnSize(window, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_DPICHANGED:
      OnDpiChanged(window, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(
          OnControlColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
    default:
      return FALSE;
  }
}

HWND ModalDialog::AddControl(HWND window, const wchar_t* className, const std::wstring& text, DWORD style, int left,
                             int top, int width, int height, int id, HFONT font, DWORD exStyle) {
  HWND control = ::CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, left, top, width,
                                   height, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) platform::win32::ThrowLastError("Cannot create a dialog control");
  if (font != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

void ModalDialog::OnDpiChanged(HWND window, int, const RECT& suggested) { ApplySuggestedRect(window, suggested); }

void ModalDialog::SetClientSizeCentred(HWND window, int width, int height) {
  const RECT outer = OuterForClient(window, width, height);
  CentreOnScreen(window, outer.right - outer.left, outer.bottom - outer.top);
}

void ModalDialog::SetOuterHeightCentred(HWND window, int clientWidth, int outerHeight) {
  const RECT outer = OuterForClient(window, clientWidth, 0);
  CentreOnScreen(window, outer.right - outer.left, outerHeight);
}

}  // namespace setup::ui::win32
