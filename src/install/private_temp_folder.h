// The private folder the package's files are unpacked into: its names, its
// access list, and its making and removal (see
// install/private_temp_folder.cpp).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/install_context.h"
#include "package/records.h"

namespace setup::install {

// Name prefix of the private folder; 16 hexadecimal digits follow.
inline constexpr std::wstring_view kPrivateFolderPrefix = L"QvxSetup-";

// The access list of the private folder of a run with administrator
// rights: owned by the Administrators, full access for SYSTEM and the
// Administrators and for nobody else, nothing inherited from above.
inline constexpr std::wstring_view kElevatedPrivateFolderAccess = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The private folder a run made, held open while it exists.
struct PrivateFolder {
  std::wstring path;                        // without a trailing backslash
  std::unique_ptr<platform::HeldFolder> hold;    // may be empty when it could not be held
};

// Creates a fresh private folder with an unpredictable name inside
// PrivateFolderParent and holds it open. In a run with administrator rights
// it is made for the Administrators only and must then prove to be the
// folder just made and the Administrators' (nothing, with a log line, when
// it is not: nothing may be unpacked). Private folders of earlier runs that
// nobody holds are removed first. Raises when no folder can be made or
// `userTemp`, the user's temporary folder, is unknown.
std::optional<PrivateFolder> CreatePrivateTempFolder(const InstallContext& run,
                                                     const std::vector<package::SetupRecord>& items,
                                                     const std::wstring& userTemp);
// Releases the private folder and removes it when it is empty; `folder` is
// cleared.
void RemovePrivateTempFolder(platform::FileSystem& files, PrivateFolder& folder);
// The folder the private folder is made in, with its backslash: `userTemp`,
// or, when the package's files would lie too deep there for programs to
// start, the Windows temporary folder (logged).
std::wstring PrivateFolderParent(const InstallContext& run, const std::vector<package::SetupRecord>& items,
                                 const std::wstring& userTemp);
// True when every program and installer package of `items`, unpacked into a
// private folder made in `parent`, has a path short enough to be started from.
bool FitsForPrograms(platform::Session& session, const std::vector<package::SetupRecord>& items,
                     const std::wstring& parent);
// Removes the private folders (files directly inside, then the folder)
// that earlier runs left in `parent` and no running setup holds; links
// are never followed. Says so in the log.
void RemoveStalePrivateFolders(const InstallContext& run, const std::wstring& parent);

}  // namespace setup::install
