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
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "install/install_context.h"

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

// Makes `folder` ready for the setup to write into. Below the common
// application-data folder each missing level is created with the setup's
// own access list, and each existing level must be no reparse point and
// be owned by the administrators or the system (a level this run created,
// as `created` holds it in lower case, counts as sound; under Wine, which
// has no access rules, owners are not asked); false, with a log line, when
// a level is refused. Each level made there is added to `created`.
// Elsewhere each missing level is made as it is; in a run with
// administrator rights each level a standard user could have prepared
// (every level but those below the program files, Windows and system
// folders) must be no reparse point, and each level made there gets the
// setup's own access list. A level that cannot be created and is not there
// is refused.
bool PrepareDataFolder(const InstallContext& run, std::set<std::wstring>& created, const std::wstring& folder);

// Holds `folder`, made ready by PrepareDataFolder, for as long as a run
// with administrator rights writes into it: nobody can then move it or a
// folder above it, and it must lie where its path says (the final path of
// the held handle: no junction on the way) and be no junction itself.
// nullptr, with a log line, when it is not so.
std::unique_ptr<platform::HeldFolder> HoldCheckedFolder(const InstallContext& run, const std::wstring& folder);

// The folder below which PrepareDataFolder checks the levels of `target`,
// a folder outside the common application-data folder: the program files,
// Windows or system folder it lies in (only administrators may change
// those), or else its drive or share alone ("C:", "\\server\share"), since
// a standard user may create folders at the root of a drive and everywhere
// in their own profile. Empty for a path that names neither.
std::wstring TrustedBaseOf(platform::FileSystem& files, const std::wstring& target);

}  // namespace setup::install
