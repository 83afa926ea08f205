// The one information message box of the setup (see show_info.h).
#include "setup/show_info.h"

namespace setup {

void ShowInfo(platform::Platform& os, const std::wstring& text) {
  os.boxes.Show(text, L"Info", platform::kMbOk | platform::kMbIconInformation);
}

}  // namespace setup
