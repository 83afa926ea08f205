// The unpack progress window on Windows. Layout (ui/progress_layout.h) in
// pixels on a client area of 380 x 76 at 96 dots per inch, scaled with the
// font to the screen's: the file name at the top, the bar below it.
#include "ui/win32/unpack_progress_window.h"

#include "platform/win32/win32_error.h"
#include "ui/progress_accessibility.h"
#include "ui/progress_layout.h"
#include "ui/win32/drawn_accessible.h"
#include "ui/win32/gdi_font.h"
#include "ui/win32/top_level_window.h"
#include "ui/win32/window_dpi.h"

namespace setup::ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"QuorvixUnpackProgress";
constexpr COLORREF kBarColour = RGB(38, 120, 200);
constexpr COLORREF kBarFrame = RGB(128, 128, 128);
constexpr COLORREF kBarGround = RGB(255, 255, 255);

class Win32ProgressWindow final : public platform::ProgressWindow, private AccessibleSource {
 public:
  explicit Win32ProgressWindow(const std::wstring& title)
      : title_(title), scale_(ScreenScale()), accessibility_(*this) {
    RegisterWindowClassOnce(kClassName,
                            {&Win32ProgressWindow::WindowProc, ::LoadCursorW(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1))},
                            "the progress window's class");
    font_.Reset(L"Tahoma", scale_(ui::kProgressFont));
    const DWORD style = WS_POPUP | WS_CAPTION;
    RECT outer{0, 0, scale_(ui::kProgressClientWidth), scale_(ui::kProgressClientHeight)};
    ::AdjustWindowRectEx(&outer, style, FALSE, 0);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const POINT place = CentredOnWorkArea(width, height);
    window_ = ::CreateWindowExW(0, kClassName, title.c_str(), style, place.x, place.y, width, height, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) platform::win32::ThrowLastError("Cannot create the progress window");
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::UpdateWindow(window_);
  }

  ~Win32ProgressWindow() override {
    if (window_ != nullptr) ::DestroyWindow(window_);
  }

  void Update(int permille, const std::wstring& fileName) override {
    if (permille == permille_ && fileName == name_) return;
    const bool valueChanged = ui::ProgressValueText(permille) != ui::ProgressValueText(permille_);
    const bool nameChanged = fileName != name_;
    permille_ = permille;
    name_ = fileName;
    ::InvalidateRect(window_, nullptr, FALSE);
    if (nameChanged) DrawnAccessibility::NotifyNameChange(window_, ui::kProgressBarChild);
    if (valueChanged) DrawnAccessibility::NotifyValueChange(window_, ui::kProgressBarChild);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32ProgressWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_PAINT:
        if (self != nullptr) {
          self->Paint(window);
          return 0;
        }
        break;
      case WM_GETOBJECT:
        if (self != nullptr) {
          LRESULT answer = 0;
          if (self->accessibility_.Answer(window, wParam, lParam, answer)) return answer;
        }
        break;
      case WM_CLOSE:
        return 0;  // unpacking cannot be stopped halfway
      case WM_DPICHANGED:
        if (self != nullptr) {
          // Moved to a screen of another pixel density: the suggested size.
          self->scale_ = ui::DpiScale(HIWORD(wParam));
          self->font_.Reset(L"Tahoma", self->scale_(ui::kProgressFont));
          ApplySuggestedRect(window, *reinterpret_cast<const RECT*>(lParam));
          ::InvalidateRect(window, nullptr, FALSE);
          return 0;
        }
        break;
      default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  void Paint(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(window, &paint);
    if (dc == nullptr) return;
    RECT client{};
    ::GetClientRect(window, &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));

    HGDIOBJ previous = ::SelectObject(dc, font_.Get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    RECT name = Rect(scale_(ui::kProgressName));
    ::DrawTextW(dc, name_.c_str(), -1, &name, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    ::SelectObject(dc, previous);

    RECT bar = Rect(scale_(ui::kProgressBar));
    FillSolid(dc, bar, kBarFrame);
    ::InflateRect(&bar, -1, -1);
    FillSolid(dc, bar, kBarGround);
    ::InflateRect(&bar, -1, -1);
    const int share = permille_ < 0 ? 0 : permille_ > 1000 ? 1000 : permille_;
    bar.right = bar.left + static_cast<int>((bar.right - bar.left) * static_cast<long long>(share) / 1000);
    if (bar.right > bar.left) FillSolid(dc, bar, kBarColour);
    ::EndPaint(window, &paint);
  }

  // What a screen reader finds: the file name and the bar with its share.
  ui::AccessibleTree AccessibleElements() override {
    return ui::ProgressAccessibleTree(title_, name_, permille_, scale_);
  }
  bool DoDefaultAction(int) override { return false; }

  static RECT Rect(const ui::PixelRect& r) { return {r.left, r.top, r.left + r.width, r.top + r.height}; }

  static void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    const COLORREF old = ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
  }

  std::wstring title_;
  HWND window_ = nullptr;
  int permille_ = -1;
  std::wstring name_;
  ui::DpiScale scale_;
  GdiFont font_{L"Tahoma", ui::kProgressFont};
  // Destroyed before the texts it reads: screen readers are cut off first.
  DrawnAccessibility accessibility_;
};

}  // namespace

std::unique_ptr<platform::ProgressWindow> OpenProgressWindow(const std::wstring& title) {
  return std::make_unique<Win32ProgressWindow>(title);
}

void ProcessWindowMessages(std::uint32_t milliseconds) {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // Nothing in the setup posts WM_QUIT; one from outside is dropped,
    // as the run must finish unpacking either way.
    if (message.message == WM_QUIT) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace setup::ui::win32
