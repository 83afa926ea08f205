// The optional downloads dialog on Windows. Layout (ui/download_layout.h)
// in pixels on a client area of 436 x 252 at 96 dots per inch, scaled with
// the fonts to the screen's, in a sizeable window whose two buttons keep
// their distance to the bottom edge. The description and the Download button
// follow the list's notifications, so they change as soon as the current
// row or a tick changes.
#include "ui/win32/download_dialog.h"

#include "platform/win32/system_library.h"
#include "ui/download_layout.h"
#include "ui/download_ticks.h"
#include "ui/win32/gdi_font.h"
#include "ui/win32/modal_dialog.h"
#include "ui/win32/window_dpi.h"

#include <commctrl.h>

#include <stdexcept>
#include <utility>

namespace setup::ui::win32 {
namespace {

constexpr int kStaticId = -1;
constexpr int kListId = 1001;
constexpr int kMemoId = 1002;
constexpr int kSkipId = 1003;
constexpr int kDownloadId = IDOK;  // the default button, so Enter presses it
constexpr INT_PTR kNotDownloaded = IDCANCEL;

// The description's window procedure in front of the edit control's own. A
// multi-line edit in a dialog asks the dialog to close when Escape is
// pressed in it; this dialog has no cancel, so Escape does nothing there
// either. The edit control's own procedure is kept in its user data.
LRESULT CALLBACK DescriptionProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) && wParam == VK_ESCAPE) return 0;
  const auto own = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(control, GWLP_USERDATA));
  return own != nullptr ? ::CallWindowProcW(own, control, message, wParam, lParam)
                        : ::DefWindowProcW(control, message, wParam, lParam);
}

std::vector<std::wstring> Descriptions(const std::vector<platform::DownloadRow>& rows) {
  std::vector<std::wstring> descriptions;
  for (const auto& row : rows) descriptions.push_back(row.description);
  return descriptions;
}

class DownloadDialog final : public ModalDialog {
 public:
  DownloadDialog(const platform::DownloadDialogTexts& texts, const std::vector<platform::DownloadRow>& rows)
      : texts_(texts), rows_(rows), ticked_(rows.size(), false), ticker_(Descriptions(rows)) {}

  // The rows' states as they were when Download was pressed.
  const std::vector<bool>& Ticked() const { return ticked_; }

 protected:
  void OnInit(HWND window) override {
    scale_ = WindowScale(window);
    MakeFonts();
    heading_ = AddControl(window, L"STATIC", texts_.heading, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0, 0, 0, 0,
                          kStaticId, nullptr);
    explanation_ = AddControl(window, L"STATIC", texts_.explanation, SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, kStaticId,
                              nullptr);
    // The list's window text is never shown; it names the list for screen
    // readers that take a control's name from its text.
    list_ = AddControl(window, WC_LISTVIEWW, texts_.heading,
                       LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, 0, 0, 0, 0,
                       kListId, nullptr, WS_EX_CLIENTEDGE);
    // The description is a tab stop, so that the keyboard reaches it too.
    memo_ = AddControl(window, L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP, 0, 0, 0, 0,
                       kMemoId, nullptr, WS_EX_STATICEDGE);
    ::SetWindowLongPtrW(memo_, GWLP_USERDATA, ::GetWindowLongPtrW(memo_, GWLP_WNDPROC));
    ::SetWindowLongPtrW(memo_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DescriptionProc));
    // Created in the order they stand, left to right, which is the order Tab visits them.
    skip_ = AddControl(window, L"BUTTON", texts_.skipButton, BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 0, kSkipId, nullptr);
    download_ = AddControl(window, L"BUTTON", texts_.downloadButton, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0,
                           0, 0, 0, kDownloadId, nullptr);
    SetClientSizeCentred(window, scale_(ui::kDownloadClientWidth), scale_(ui::kDownloadClientHeight));
    Place(window);

    ListView_SetExtendedListViewStyle(list_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    RECT listClient{};
    ::GetClientRect(list_, &listClient);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = listClient.right - ::GetSystemMetrics(SM_CXVSCROLL);
    ListView_InsertColumn(list_, 0, &column);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(i);
      item.pszText = const_cast<wchar_t*>(rows_[i].caption.c_str());
      ListView_InsertItem(list_, &item);
    }
    if (!rows_.empty()) ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ready_ = true;
    Refresh();
    ::SetFocus(list_);
  }

  void OnNotify(HWND, const NMHDR& header) override {
    if (header.idFrom == kListId && header.code == LVN_ITEMCHANGED) Refresh();
  }

  void OnCommand(HWND window, int id, int) override {
    if (id == kDownloadId) {
      if (!::IsWindowEnabled(download_)) return;  // Enter while nothing is ticked
      for (std::size_t i = 0; i < rows_.size(); ++i)
        ticked_[i] = ListView_GetCheckState(list_, static_cast<int>(i)) != 0;
      End(window, IDOK);
    } else if (id == kSkipId) {
      End(window, kNotDownloaded);
    }
    // IDCANCEL comes from Escape: the dialog has no cancel button.
  }

  void OnClose(HWND window) override { End(window, kNotDownloaded); }

  // The buttons are anchored to the left and bottom edges.
  void OnSize(HWND, int, int height) override {
    const ui::DownloadPlaces places = ui::DownloadControlPlaces(height, scale_);
    const std::pair<HWND, ui::PixelRect> buttons[] = {{download_, places.download}, {skip_, places.skip}};
    for (const auto& [button, place] : buttons) {
      if (button != nullptr)
        ::SetWindowPos(button, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  void OnDpiChanged(HWND window, int dpi, const RECT& suggested) override {
    scale_ = ui::DpiScale(dpi);
    MakeFonts();
    ModalDialog::OnDpiChanged(window, dpi, suggested);
    Place(window);
  }

  // The description lies on the light 3-D colour.
  HBRUSH OnControlColour(HWND control, HDC dc) override {
    if (control != memo_) return nullptr;
    ::SetBkColor(dc, ::GetSysColor(COLOR_3DLIGHT));
    return ::GetSysColorBrush(COLOR_3DLIGHT);
  }

 private:
  void MakeFonts() {
    font_.Reset(L"Tahoma", scale_(ui::kDownloadTextFont));
    boldFont_.Reset(L"Tahoma", scale_(ui::kDownloadTextFont), true);
    headingFont_.Reset(L"Arial", scale_(ui::kDownloadHeadingFont), true);
    explanationFont_.Reset(L"Arial", scale_(ui::kDownloadTextFont));
    listFont_.Reset(L"Arial", scale_(ui::kDownloadListFont));
    memoFont_.Reset(L"Arial", scale_(ui::kDownloadTextFont), false, true);
  }

  // Places the controls by the layout at the current scale and the client
  // area's height, and gives each its font.
  void Place(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    const ui::DownloadPlaces places = ui::DownloadControlPlaces(client.bottom, scale_);
    auto put = [](HWND control, const ui::PixelRect& place, HFONT font) {
      ::MoveWindow(control, place.left, place.top, place.width, place.height, TRUE);
      ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    };
    put(heading_, places.heading, headingFont_.Get());
    put(explanation_, places.explanation, explanationFont_.Get());
    put(list_, places.list, listFont_.Get());
    put(memo_, places.memo, memoFont_.Get());
    put(download_, places.download, boldFont_.Get());
    put(skip_, places.skip, font_.Get());
    RECT listClient{};
    ::GetClientRect(list_, &listClient);
    if (ListView_GetColumnWidth(list_, 0) > 0)
      ListView_SetColumnWidth(list_, 0, listClient.right - ::GetSystemMetrics(SM_CXVSCROLL));
  }

  // The tick (ui/download_ticks.h), run on every change of the list: the
  // description follows the current row, Download follows the ticks.
  void Refresh() {
    if (!ready_) return;  // rows are still being added
    std::vector<bool> ticked(rows_.size(), false);
    for (std::size_t i = 0; i < rows_.size(); ++i)
      ticked[i] = ListView_GetCheckState(list_, static_cast<int>(i)) != 0;
    const ui::TickResult tick = ticker_.Tick(ListView_GetNextItem(list_, -1, LVNI_FOCUSED), ticked);
    if (tick.memoText) ::SetWindowTextW(memo_, tick.memoText->c_str());
    ::EnableWindow(download_, tick.downloadEnabled ? TRUE : FALSE);
  }

  const platform::DownloadDialogTexts& texts_;
  const std::vector<platform::DownloadRow>& rows_;
  std::vector<bool> ticked_;
  ui::DpiScale scale_;
  HWND heading_ = nullptr;
  HWND explanation_ = nullptr;
  HWND list_ = nullptr;
  HWND memo_ = nullptr;
  HWND download_ = nullptr;
  HWND skip_ = nullptr;
  bool ready_ = false;
  ui::DownloadTicker ticker_;
  GdiFont font_{L"Tahoma", ui::kDownloadTextFont};
  GdiFont boldFont_{L"Tahoma", ui::kDownloadTextFont, true};
  GdiFont headingFont_{L"Arial", ui::kDownloadHeadingFont, true};
  GdiFont explanationFont_{L"Arial", ui::kDownloadTextFont};
  GdiFont listFont_{L"Arial", ui::kDownloadListFont};
  GdiFont memoFont_{L"Arial", ui::kDownloadTextFont, false, true};
};

}  // namespace

std::optional<std::vector<bool>> RunDownloadDialog(const platform::DownloadDialogTexts& texts,
                                                    const std::vector<platform::DownloadRow>& rows) {
  // The common controls come from the system folder at run time (the
  // manifest's version 6 where the system has it); they stay loaded while
  // the dialog's list view lives.
  using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const platform::win32::SystemLibrary commonControls(L"comctl32.dll");
  const auto initCommonControls = commonControls.Entry<InitCommonControlsExFunction>("InitCommonControlsEx");
  if (initCommonControls == nullptr) throw std::runtime_error("The common controls could not be loaded");
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  initCommonControls(&controls);
  DownloadDialog dialog(texts, rows);
  if (dialog.Run(texts.title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME) != IDOK) return std::nullopt;
  return dialog.Ticked();
}

}  // namespace setup::ui::win32
