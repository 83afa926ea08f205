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

// The access list of the private folder an unelevated run makes in the
// Windows temporary folder, where every user may make folders: full access
// for its owner and nobody else, nothing inherited from above.
inline constexpr std::wstring_view kOwnerOnlyPrivateFolderAccess = L"D:P(A;OICI;FA;;;OW)";

// The private folder a run made, held open while it exists.
struct PrivateFolder {
  std::wstring path;                        // without a trailing backslash
  std::unique_ptr<platform::HeldFolder> hold;    // may be empty when it could not be held
  // Made by a run with administrator rights: it must stay where it was
  // made (PrivateFolderInPlace) for anything in it to be used.
  bool checked = false;
};

// Where a run makes its private folder.
struct PrivateFolderPlace {
  std::wstring parent;          // with its backslash; empty when there is none
  bool othersMayAdd = false;    // other users may make folders there (the Windows temporary folder)
  std::wstring why;             // a log line saying why there, when it is not the user's temporary folder
};

// Creates a fresh private folder with an unpredictable name inside the
// folder PrivateFolderPlaceFor gives and holds it open. In a run with
// administrator rights it is made for the Administrators only and must then
// prove to be the folder just made, where it was asked for (its final path,
// read through the handle that holds it) and the Administrators' (nothing,
// with a log line, when it is not: nothing may be unpacked). Private
// folders of earlier runs that nobody holds are removed first where only
// the run's own user or the administrators can write. Raises when no folder
// can be made or its place is unknown.
std::optional<PrivateFolder> CreatePrivateTempFolder(const InstallContext& run,
                                                     const std::vector<package::SetupRecord>& items,
                                                     const std::wstring& userTemp);
// True when `folder` may still be used: a folder that needs no check, or
// one whose held handle still reads the path it was made at and which is
// no junction or mount point. A log line when it is not.
bool PrivateFolderInPlace(const InstallContext& run, const PrivateFolder& folder);
// Releases the private folder and removes it when it is empty; `folder` is
// cleared.
void RemovePrivateTempFolder(platform::FileSystem& files, PrivateFolder& folder);
// Where the private folder is made. A run with administrator rights never
// uses the user's temporary folder, whose place any program of the user can
// change (the TEMP value of the user's environment, a junction on the way):
// it uses the system's own temporary folder where GetTempPath2W gives it (a
// run as SYSTEM), else the Windows temporary folder, whose place only
// administrators can change. Any other run uses `userTemp`, or, when the
// package's files would lie too deep there for programs to start, the
// Windows temporary folder.
PrivateFolderPlace PrivateFolderPlaceFor(const InstallContext& run, bool elevated,
                                         const std::vector<package::SetupRecord>& items, const std::wstring& userTemp);
// True when every program and installer package of `items`, unpacked into a
// private folder made in `parent`, has a path short enough to be started from.
bool FitsForPrograms(platform::Session& session, const std::vector<package::SetupRecord>& items,
                     const std::wstring& parent);
// Removes the private folders (files directly inside, then the folder)
// that earlier runs left in `parent` and no running setup holds. Each is
// held without following a link, must be no reparse point and lie where it
// was listed (its final path), and is emptied and removed through that
// handle, so that nothing outside it is ever deleted. Says so in the log.
void RemoveStalePrivateFolders(const InstallContext& run, const std::wstring& parent);

}  // namespace setup::install
