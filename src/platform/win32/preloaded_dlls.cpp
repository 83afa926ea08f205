// The system DLLs loaded at start-up (see preloaded_dlls.h), as data.
#include "platform/win32/preloaded_dlls.h"

#include <array>
#include <string_view>

namespace setup::platform::win32 {
namespace {

// Every system DLL outside the known-DLLs list that the setup, or the
// system on its behalf, loads by name after start-up during a whole run
// (the welcome screen, the Install Options and download dialogs, message
// boxes, WinINet's connection test, Windows Installer and the other
// programs started), in the order Wine's loader trace shows them for such a
// run: the theme engine and the COM runtime for the first window, the common
// controls, msimg32 for their drawing, WinINet with the network DLLs it
// imports; then the random-number source, and Windows' own provider of the
// folders' access lists (ntmarta, loaded by advapi32 when a folder's owner
// is read). Their own imports load with them, from the system folder too.
constexpr std::array<std::wstring_view, 14> kPreloaded{
    L"uxtheme.dll", L"rpcrt4.dll",  L"combase.dll", L"ole32.dll",  L"comctl32.dll", L"msimg32.dll",
    L"mpr.dll",     L"ws2_32.dll",  L"wininet.dll", L"dnsapi.dll", L"nsi.dll",      L"iphlpapi.dll",
    L"bcrypt.dll",  L"ntmarta.dll",
};

}  // namespace

PreloadedDlls::PreloadedDlls() {
  for (const std::wstring_view name : kPreloaded) {
    auto library = std::make_unique<SystemLibrary>(std::wstring(name));
    if (library->Loaded()) libraries_.push_back(std::move(library));
  }
}

}  // namespace setup::platform::win32
