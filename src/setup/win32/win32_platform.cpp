// The Windows platform of setup.exe.
#include "setup/win32/win32_platform.h"

namespace setup::win32 {

Win32Platform::Win32Platform()
    : platform_{registry_, files_, processes_, machine_, session_, boxes_, windows_} {}

}  // namespace setup::win32
