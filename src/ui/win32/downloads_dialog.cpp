// The optional downloads dialog on Windows. Layout in pixels on a client
// area of 436 x 252, in a sizeable window whose two buttons keep their
// distance to the bottom edge. The description and the Download button
// follow the list's notifications, so they change as soon as the current
// row or a tick changes.
#include "ui/win32/downloads_dialog.h"

#include "ui/download_ticks.h"
#include "ui/win32/gdi_font.h"
#include "ui/win32/modal_dialog.h"

#include <commctrl.h>

namespace setup::win32 {
namespace {

constexpr int kClientWidth = 436;
constexpr int kClientHeight = 252;
constexpr int kStaticId = -1;
constexpr int kListId = 1001;
constexpr int kMemoId = 1002;
constexpr int kSkipId = 1003;
constexpr int kDownloadId = IDOK;  // the default button, so Enter presses it
constexpr int kButtonTop = 219;
constexpr int kButtonBottomGap = kClientHeight - kButtonTop;
constexpr INT_PTR kNotDownloaded = IDCANCEL;

std::vector<std::wstring> Descriptions(const std::vector<sys::DownloadRow>& rows) {
  std::vector<std::wstring> descriptions;
  for (const auto& row : rows) descriptions.push_back(row.description);
  return descriptions;
}

class DownloadsDialog final : public ModalDialog {
 public:
  DownloadsDialog(const sys::DownloadDialogTexts& texts, const std::vector<sys::DownloadRow>& rows)
      : texts_(texts), rows_(rows), ticked_(rows.size(), false), ticker_(Descriptions(rows)) {}

  // The rows' states as they were when Download was pressed.
  const std::vector<bool>& Ticked() const { return ticked_; }

 protected:
  void OnInit(HWND window) override {
    SetClientSizeCentred(window, kClientWidth, kClientHeight);
    AddControl(window, L"STATIC", texts_.heading, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 8, 8, 417, 17, kStaticId,
               headingFont_.Get());
    AddControl(window, L"STATIC", texts_.explanation, SS_LEFT | SS_NOPREFIX, 24, 31, 389, 48, kStaticId,
               explanationFont_.Get());
    list_ = AddControl(window, WC_LISTVIEWW, L"",
                       LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, 11, 80, 417,
                       88, kListId, listFont_.Get(), WS_EX_CLIENTEDGE);
    memo_ = AddControl(window, L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 11, 174, 417, 36, kMemoId,
                       memoFont_.Get(), WS_EX_STATICEDGE);
    download_ = AddControl(window, L"BUTTON", texts_.downloadButton, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 266,
                           kButtonTop, 113, 25, kDownloadId, boldFont_.Get());
    skip_ = AddControl(window, L"BUTTON", texts_.skipButton, BS_PUSHBUTTON | WS_TABSTOP, 42, kButtonTop, 113, 25,
                       kSkipId, font_.Get());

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
    for (HWND button : {download_, skip_}) {
      if (button == nullptr) continue;
      RECT place{};
      ::GetWindowRect(button, &place);
      ::MapWindowPoints(nullptr, ::GetParent(button), reinterpret_cast<POINT*>(&place), 2);
      ::SetWindowPos(button, nullptr, place.left, height - kButtonBottomGap, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  // The description lies on the light 3-D colour.
  HBRUSH OnControlColour(HWND control, HDC dc) override {
    if (control != memo_) return nullptr;
    ::SetBkColor(dc, ::GetSysColor(COLOR_3DLIGHT));
    return ::GetSysColorBrush(COLOR_3DLIGHT);
  }

 private:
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

  const sys::DownloadDialogTexts& texts_;
  const std::vector<sys::DownloadRow>& rows_;
  std::vector<bool> ticked_;
  HWND list_ = nullptr;
  HWND memo_ = nullptr;
  HWND download_ = nullptr;
  HWND skip_ = nullptr;
  bool ready_ = false;
  ui::DownloadTicker ticker_;
  GdiFont font_{L"Tahoma", 11};
  GdiFont boldFont_{L"Tahoma", 11, true};
  GdiFont headingFont_{L"Arial", 13, true};
  GdiFont explanationFont_{L"Arial", 11};
  GdiFont listFont_{L"Arial", 12};
  GdiFont memoFont_{L"Arial", 11, false, true};
};

}  // namespace

std::optional<std::vector<bool>> RunDownloadsDialog(const sys::DownloadDialogTexts& texts,
                                                    const std::vector<sys::DownloadRow>& rows) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  DownloadsDialog dialog(texts, rows);
  if (dialog.Run(texts.title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME) != IDOK) return std::nullopt;
  return dialog.Ticked();
}

}  // namespace setup::win32
