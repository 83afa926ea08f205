// The Install Options dialog on Windows, laid out by ui/options_layout.h:
// client area 243 wide; the heading across the top, 20 high; boxes from top
// 30, 18 apart; the dialog's outer height 18 x boxes + 100, with OK 23
// pixels above the client area's bottom edge.
#include "ui/win32/install_options_dialog.h"

#include "ui/options_layout.h"
#include "ui/win32/gdi_font.h"
#include "ui/win32/modal_dialog.h"

namespace setup::win32 {
namespace {

constexpr int kStaticId = -1;
constexpr int kFirstBoxId = 1000;
constexpr INT_PTR kClosed = IDCANCEL;

class InstallOptionsDialog final : public ModalDialog {
 public:
  InstallOptionsDialog(const std::wstring& heading, const std::vector<sys::OptionBox>& boxes)
      : heading_(heading), boxes_(boxes), ticked_(boxes.size(), false) {}

  // The boxes' states as they were when OK was pressed.
  const std::vector<bool>& Ticked() const { return ticked_; }

 protected:
  void OnInit(HWND window) override {
    const int count = static_cast<int>(boxes_.size());
    SetOuterHeightCentred(window, ui::kOptionsClientWidth, ui::OptionsOuterHeight(count));
    RECT client{};
    ::GetClientRect(window, &client);

    // The heading's text stands at the bottom of its area.
    const ui::PixelRect heading = ui::kOptionsHeading;
    AddControl(window, L"STATIC", heading_, SS_CENTER | SS_NOPREFIX, heading.left, heading.top + 4, heading.width,
               heading.height - 4, kStaticId, headingFont_.Get());
    for (int k = 0; k < count; ++k) {
      const ui::PixelRect place = ui::OptionBoxPlace(k);
      HWND box = AddControl(window, L"BUTTON", boxes_[k].caption, BS_AUTOCHECKBOX | WS_TABSTOP, place.left, place.top,
                            place.width, place.height, kFirstBoxId + k, font_.Get());
      ::SendMessageW(box, BM_SETCHECK, boxes_[k].checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    const ui::PixelRect okPlace = ui::OptionsOkPlace(client.bottom);
    HWND ok = AddControl(window, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, okPlace.left, okPlace.top,
                         okPlace.width, okPlace.height, IDOK, font_.Get());
    ::SetFocus(ok);
  }

  void OnCommand(HWND window, int id, int) override {
    if (id != IDOK) return;  // IDCANCEL is Escape: the dialog has no cancel button
    for (std::size_t k = 0; k < boxes_.size(); ++k)
      ticked_[k] = ::IsDlgButtonChecked(window, kFirstBoxId + static_cast<int>(k)) == BST_CHECKED;
    End(window, IDOK);
  }

  void OnClose(HWND window) override { End(window, kClosed); }

 private:
  const std::wstring& heading_;
  const std::vector<sys::OptionBox>& boxes_;
  std::vector<bool> ticked_;
  GdiFont font_{L"MS Sans Serif", 11};
  GdiFont headingFont_{L"Arial", 13, true};
};

}  // namespace

std::optional<std::vector<bool>> RunInstallOptionsDialog(const std::wstring& caption, const std::wstring& heading,
                                                         const std::vector<sys::OptionBox>& boxes) {
  InstallOptionsDialog dialog(heading, boxes);
  if (dialog.Run(caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME) != IDOK) return std::nullopt;
  return dialog.Ticked();
}

}  // namespace setup::win32
