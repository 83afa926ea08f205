// The welcome screen on Windows. Everything it decides comes from
// ui/welcome_layout.h; this file draws and forwards events.
#include "ui/win32/welcome_window.h"

#include <exception>
#include <optional>

#include "platform/win32/win32_error.h"
#include "ui/welcome_accessibility.h"
#include "ui/welcome_layout.h"
#include "ui/win32/drawn_accessible.h"
#include "ui/win32/gdi_font.h"
#include "ui/win32/top_level_window.h"

namespace setup::ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"QuorvixWelcomeScreen";

class WelcomeWindow final : private AccessibleSource {
 public:
  explicit WelcomeWindow(const platform::WelcomeScreen& screen) : screen_(screen), accessibility_(*this) {}

  bool Run() {
    // No class cursor: the cursor is set on every WM_SETCURSOR.
    RegisterWindowClassOnce(kClassName,
                            {&WelcomeWindow::WindowProc, nullptr, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH))},
                            "the welcome screen's window class");
    const int width = screen_.picture.width;
    const int height = screen_.picture.height;
    const POINT place = CentredOnWorkArea(width, height);

    HWND window = ::CreateWindowExW(0, kClassName, screen_.title.c_str(), WS_POPUP, place.x, place.y, width, height,
                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window == nullptr) platform::win32::ThrowLastError("Cannot create the welcome screen");
    window_ = window;
    PrepareTexts(window);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);
    ::SetForegroundWindow(window);
    ::SetFocus(window);

    MSG message{};
    bool quit = false;
    while (!done_) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {  // WM_QUIT: end as Cancel and pass the request on
        quit = true;
        break;
      }
      if (got == -1) break;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::DestroyWindow(window);
    window_ = nullptr;
    if (quit) ::PostQuitMessage(static_cast<int>(message.wParam));
    if (error_) std::rethrow_exception(error_);
    return result_ == ui::WelcomeAction::Confirm;
  }

 private:
  // The show handler's work: the texts keep their 96-dots-per-inch size.
  void PrepareTexts(HWND window) {
    int pixelsPerInch = 96;
    if (HDC dc = ::GetDC(window)) {
      pixelsPerInch = ::GetDeviceCaps(dc, LOGPIXELSY);
      ::ReleaseDC(window, dc);
    }
    metrics_ = ui::TextMetricsAt(pixelsPerInch);
    headingFont_.emplace(L"Arial", metrics_.headingFontPixels, true, false);
    versionFont_.emplace(L"Arial", metrics_.versionFontPixels, false, true);
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WelcomeWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    try {
      return self->Handle(window, message, wParam, lParam);
    } catch (...) {
      self->error_ = std::current_exception();
      self->End(ui::WelcomeAction::Cancel);
      return 0;
    }
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_GETOBJECT: {
        LRESULT answer = 0;
        if (accessibility_.Answer(window, wParam, lParam, answer)) return answer;
        break;
      }
      case WM_SETFOCUS:
        // The confirming button has the focus whenever the window has it.
        DrawnAccessibility::NotifyFocus(window, ui::kWelcomeConfirmChild);
        return 0;
      case WM_NCHITTEST: {
        const LRESULT hit = ::DefWindowProcW(window, message, wParam, lParam);
        if (hit == HTCLIENT && ui::DragsWindow(CursorInPicture(window).y, screen_.picture.height)) return HTCAPTION;
        return hit;
      }
      case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
          const POINT at = CursorInPicture(window);
          const bool overZone = ui::ZoneAt(at.x, at.y) != ui::WelcomeAction::None;
          ::SetCursor(::LoadCursorW(nullptr, overZone ? IDC_HAND : IDC_ARROW));
          return TRUE;
        }
        break;
      case WM_LBUTTONDOWN:
        pressed_ = true;
        ::SetCapture(window);
        return 0;
      case WM_LBUTTONUP: {
        if (!pressed_) return 0;
        pressed_ = false;
        ::ReleaseCapture();
        const POINT at = CursorInPicture(window);
        RECT client{};
        ::GetClientRect(window, &client);
        if (::PtInRect(&client, at)) End(ui::ZoneAt(at.x, at.y));
        return 0;
      }
      case WM_CAPTURECHANGED:
        pressed_ = false;
        return 0;
      case WM_KEYUP:
        End(ui::KeyAction(static_cast<unsigned>(wParam)));
        return 0;
      case WM_CLOSE:
        End(ui::WelcomeAction::Cancel);
        return 0;
      case WM_PAINT:
        Paint(window);
        return 0;
      default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  // The cursor's current position in picture (client) coordinates.
  static POINT CursorInPicture(HWND window) {
    POINT at{};
    ::GetCursorPos(&at);
    ::ScreenToClient(window, &at);
    return at;
  }

  // What a screen reader finds: the window and its two drawn buttons.
  ui::AccessibleTree AccessibleElements() override {
    const bool focused = window_ != nullptr && ::GetFocus() == window_;
    return ui::WelcomeAccessibleTree(screen_.title, {screen_.confirmName, screen_.cancelName},
                                     screen_.picture.width, screen_.picture.height, focused);
  }

  // A button's default action does what a click on its zone does.
  bool DoDefaultAction(int element) override {
    const ui::WelcomeAction action = ui::WelcomeDefaultAction(element);
    if (action == ui::WelcomeAction::None) return false;
    End(action);
    return true;
  }

  void End(ui::WelcomeAction action) {
    if (action == ui::WelcomeAction::None || done_) return;
    result_ = action;
    done_ = true;
  }

  void Paint(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(window, &paint);
    if (dc == nullptr) return;
    const platform::Picture& picture = screen_.picture;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(picture.width), static_cast<DWORD>(picture.height), 0, 0, 0,
                        static_cast<UINT>(picture.height), picture.pixels.data(), &info, DIB_RGB_COLORS);

    ::SetBkMode(dc, TRANSPARENT);
    RECT heading{0, 0, picture.width, ui::kHeadingHeight};
    HGDIOBJ previous = ::SelectObject(dc, headingFont_->Get());
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::DrawTextW(dc, screen_.title.c_str(), -1, &heading, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (!screen_.versionLine.empty()) {
      RECT version{ui::kVersionLine.left, metrics_.versionTop, ui::kVersionLine.left + metrics_.versionWidth,
                   metrics_.versionTop + ui::kVersionLine.height};
      ::SelectObject(dc, versionFont_->Get());
      ::SetTextColor(dc, static_cast<COLORREF>(ui::kVersionColour));
      ::DrawTextW(dc, screen_.versionLine.c_str(), -1, &version, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SelectObject(dc, previous);
    ::EndPaint(window, &paint);
  }

  const platform::WelcomeScreen& screen_;
  ui::WelcomeTextMetrics metrics_{};
  std::optional<GdiFont> headingFont_;
  std::optional<GdiFont> versionFont_;
  HWND window_ = nullptr;
  // Destroyed before the picture, texts and fonts: screen readers still
  // holding the object are cut off first.
  DrawnAccessibility accessibility_;
  bool pressed_ = false;
  bool done_ = false;
  ui::WelcomeAction result_ = ui::WelcomeAction::Cancel;
  std::exception_ptr error_;
};

}  // namespace

bool RunWelcomeWindow(const platform::WelcomeScreen& screen) {
  WelcomeWindow window(screen);
  return window.Run();
}

}  // namespace setup::ui::win32
