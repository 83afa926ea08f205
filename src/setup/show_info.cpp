// The one information message box of the setup.
#include "setup/show_info.h"

#include "setup/installer.h"

namespace setup {

void ShowInfo(sys::Platform& os, const std::wstring& text) {
  os.boxes.Show(text, L"Info", sys::kMbOk | sys::kMbIconInformation);
}

void TDataModule1::ShowInfo(const std::wstring& text) { setup::ShowInfo(os, text); }

}  // namespace setup
