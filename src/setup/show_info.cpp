// The one information message box of the setup.
#include "setup/show_info.h"

#include "setup/installer.h"

namespace setup {

void ShowInfo(sys::Platform& os, const std::wstring& text) {
  os.boxes.Show(text, L"Info", sys::kMbOk | sys::kMbIconInformation);
}

void ShowInfo(sys::Platform& os, SetupLog& log, bool quiet, const std::wstring& text) {
  if (quiet) {
    log.Write(L"Message suppressed (quiet mode): " + Quoted(text));
    return;
  }
  log.Write(L"Message shown: " + Quoted(text));
  ShowInfo(os, text);
}

void TDataModule1::ShowInfo(const std::wstring& text) { setup::ShowInfo(os, *log_, Switches.Quiet, text); }

}  // namespace setup
