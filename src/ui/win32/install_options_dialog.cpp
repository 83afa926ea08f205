// The Install Options dialog on Windows, laid out by ui/options_layout.h:
// client area 243 wide; the heading across the top, 20 high; boxes from top
// 30, 18 apart; the dialog's outer height 18 x boxes + 100, with OK 23
// pixels above the client area's bottom edge; all of it at 96 dots per
// inch, scaled with the fonts to the screen's.
#include "ui/win32/install_options_dialog.h"

#include "ui/options_layout.h"
#include "ui/win32/gdi_font.h"
#include "ui/win32/modal_dialog.h"
#include "ui/win32/window_dpi.h"

namespace setup::ui::win32 {
namespace {

constexpr int kStaticId = -1;
constexpr int kFirstBoxId = 1000;
constexpr INT_PTR kClosed = IDCANCEL;

class InstallOptionsDialog final : public ModalDialog {
 public:
  InstallOptionsDialog(const std::wstring& heading, const std::vector<platform::OptionBox>& boxes)
      : heading_(heading), boxes_(boxes), ticked_(boxes.size(), false) {}

  // The boxes' states as they were when OK was pressed.
  const std::vector<bool>& Ticked() const { return ticked_; }

 protected:
  void OnInit(HWND window) override {
    scale_ = WindowScale(window);
    MakeFonts();
    headingWindow_ = AddControl(window, L"STATIC", heading_, SS_CENTER | SS_NOPREFIX, 0, 0, 0, 0, kStaticId, nullptr);
    for (std::size_t k = 0; k < boxes_.size(); ++k) {
      HWND box = AddControl(window, L"BUTTON", boxes_[k].caption, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0, 0, 0,
                            kFirstBoxId + static_cast<int>(k), nullptr);
      ::SendMessageW(box, BM_SETCHECK, boxes_[k].checked ? BST_CHECKED : BST_UNCHECKED, 0);
      boxWindows_.push_back(box);
    }
    ok_ = AddControl(window, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0, IDOK, nullptr);
    SetOuterHeightCentred(window, scale_(ui::kOptionsClientWidth),
                          ui::OptionsOuterHeight(static_cast<int>(boxes_.size()), scale_));
    Place(window);
    ::SetFocus(ok_);
  }

  void OnDpiChanged(HWND window, int dpi, const RECT& suggested) override {
    scale_ = ui::DpiScale(dpi);
    MakeFonts();
    ModalDialog::OnDpiChanged(window, dpi, suggested);
    Place(window);
  }

  void OnCommand(HWND window, int id, int) override {
    if (id != IDOK) return;  // IDCANCEL is Escape: the dialog has no cancel button
    for (std::size_t k = 0; k < boxes_.size(); ++k)
      ticked_[k] = ::IsDlgButtonChecked(window, kFirstBoxId + static_cast<int>(k)) == BST_CHECKED;
    End(window, IDOK);
  }

  void OnClose(HWND window) override { End(window, kClosed); }

 private:
  void MakeFonts() {
    font_.Reset(L"MS Sans Serif", scale_(ui::kOptionsFontHeight));
    headingFont_.Reset(L"Arial", scale_(ui::kOptionsHeadingFontHeight), true);
  }

  // Places the controls by the layout at the current scale and gives them
  // the fonts; the heading's text stands at the bottom of its area.
  void Place(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    auto put = [](HWND control, const ui::PixelRect& place, HFONT font) {
      ::MoveWindow(control, place.left, place.top, place.width, place.height, TRUE);
      ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    };
    put(headingWindow_, scale_(ui::kOptionsHeadingText), headingFont_.Get());
    for (std::size_t k = 0; k < boxWindows_.size(); ++k)
      put(boxWindows_[k], ui::OptionBoxPlace(static_cast<int>(k), scale_), font_.Get());
    put(ok_, ui::OptionsOkPlace(client.bottom, scale_), font_.Get());
  }

  const std::wstring& heading_;
  const std::vector<platform::OptionBox>& boxes_;
  std::vector<bool> ticked_;
  ui::DpiScale scale_;
  HWND headingWindow_ = nullptr;
  std::vector<HWND> boxWindows_;
  HWND ok_ = nullptr;
  GdiFont font_{L"MS Sans Serif", ui::kOptionsFontHeight};
  GdiFont headingFont_{L"Arial", ui::kOptionsHeadingFontHeight, true};
};

}  // namespace

std::optional<std::vector<bool>> RunInstallOptionsDialog(const std::wstring& caption, const std::wstring& heading,
                                                         const std::vector<platform::OptionBox>& boxes) {
  InstallOptionsDialog dialog(heading, boxes);
  if (dialog.Run(caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME) != IDOK) return std::nullopt;
  return dialog.Ticked();
}

}  // namespace setup::ui::win32
