// The names and the access list of the private unpack folder (see
// install/private_temp_folder.cpp).
#pragma once
#include <string_view>

namespace setup::install {

// Name prefix of the private folder; 16 hexadecimal digits follow.
inline constexpr std::wstring_view kPrivateFolderPrefix = L"QvxSetup-";

// The access list of the private folder of a run with administrator
// rights: owned by the Administrators, full access for SYSTEM and the
// Administrators and for nobody else, nothing inherited from above.
inline constexpr std::wstring_view kElevatedPrivateFolderAccess = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

}  // namespace setup::install
