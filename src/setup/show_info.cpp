// The one information message box of the setup.
#include "setup/installer.h"

namespace setup {

void TDataModule1::ShowInfo(const std::wstring& text) {
  os.boxes.Show(text, L"Info", sys::kMbOk | sys::kMbIconInformation);
}

}  // namespace setup
