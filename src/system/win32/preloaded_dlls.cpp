// The system DLLs loaded at start-up (see preloaded_dlls.h), as data.
#include "system/win32/preloaded_dlls.h"

#include <array>
#include <string_view>

namespace setup::win32 {
namespace {

// Every system DLL outside the known-DLLs list that the setup, or the
// system on its behalf, loads by name during a whole run: the welcome
// screen, the Install Options and download dialogs, the unpack progress
// window, message boxes, WinINet's connection test and the programs'
// start (found with Wine's loader trace over such a run, and the Windows
// modules the same functions use). Dependencies come first, so each DLL's
// own imports are already loaded when it loads.
constexpr std::array<std::wstring_view, 12> kPreloaded{
    L"msimg32.dll",  L"rpcrt4.dll", L"combase.dll",  L"ole32.dll", L"nsi.dll",     L"iphlpapi.dll",
    L"dnsapi.dll",   L"ws2_32.dll", L"mpr.dll",      L"uxtheme.dll", L"comctl32.dll", L"wininet.dll",
};

}  // namespace

PreloadedDlls::PreloadedDlls() {
  for (const std::wstring_view name : kPreloaded) {
    auto library = std::make_unique<SystemLibrary>(std::wstring(name));
    if (library->Loaded()) libraries_.push_back(std::move(library));
  }
}

}  // namespace setup::win32
