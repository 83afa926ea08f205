// The folders the setup writes its own files into below the common
// application-data folder: its log, Windows Installer's log, the download
// folder and copy targets there. Every user may create folders in the
// common application-data folder, so a user could prepare such a folder
// beforehand, or a junction inside it pointing anywhere, and have a run with
// administrator rights create or empty files wherever it points. The setup
// creates the folders it makes with an access list of its own and writes
// into an existing one only when no level is a reparse point and every level
// is owned by the administrators or the system.
#pragma once
#include <string>
#include <string_view>

namespace setup::install {

// The access list of every folder the setup creates below the common
// application-data folder: full access for SYSTEM, the Administrators group
// and the folder's owner (Administrators when the setup runs with
// administrator rights), reading for Users; nothing inherited from above.
inline constexpr std::wstring_view kDataFolderAccess =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)(A;OICI;GRGX;;;BU)";

// The Administrators group.
inline constexpr std::wstring_view kAdministratorsSid = L"S-1-5-32-544";

// Owners whose folders the setup writes into: the Administrators group,
// SYSTEM and the TrustedInstaller service.
bool IsTrustedOwner(std::wstring_view sid);

}  // namespace setup::install
