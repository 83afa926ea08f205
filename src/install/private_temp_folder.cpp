// The private folder the package's files are unpacked into: a fresh folder
// with an unpredictable name inside the user's temporary folder (or the
// Windows temporary folder when the user's is too deep for the package's
// programs to start from; always a folder only administrators can change
// in a run with administrator rights), so that
// unpacking neither overwrites nor deletes other programs' files and no
// file planted beforehand sits beside the programs the setup starts. The
// folder is held open for the whole run, so that nobody can rename, replace
// or remove it. A run with administrator rights makes it owned by the
// Administrators with nobody else let in, and checks that the folder it
// holds is the one it made: the user's temporary folder is open to every
// unelevated program of the user, which could otherwise swap an unpacked
// program, put a DLL beside it or turn the folder into a junction between
// unpacking and running. Folders of earlier runs that nobody holds any more
// are removed first.
#include "install/private_temp_folder.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "install/data_folders.h"
#include "install/folders.h"
#include "install/held_folder_check.h"
#include "install/launchable_path.h"
#include "install/shell_folders.h"
#include "package/item_kinds.h"
#include "platform/wide_text.h"
#include "system/machine_facts.h"

namespace setup::install {
namespace {

// The private folder's name and its backslash.
constexpr std::size_t kPrivateFolderNameLength = 9 + 16 + 1;

// Fresh names tried before giving up; a collision of 64-bit random names
// means something is wrong with the folder or the random source.
constexpr int kPrivateFolderTries = 16;

// True for a name the setup gives its private folders: the prefix and 16
// hexadecimal digits.
bool IsPrivateFolderName(std::wstring_view name) {
  const std::wstring lower = platform::LowerAscii(name);
  const std::wstring prefix = platform::LowerAscii(kPrivateFolderPrefix);
  if (lower.size() != prefix.size() + 16 || !lower.starts_with(prefix)) return false;
  for (std::size_t i = prefix.size(); i < lower.size(); ++i) {
    const wchar_t c = lower[i];
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return true;
}

}  // namespace

bool FitsForPrograms(platform::Session& session, const std::vector<package::SetupRecord>& items,
                     const std::wstring& parent) {
  // Only started files count: other files are read and copied at any length.
  std::size_t longest = 0;
  for (const auto& item : items) {
    if (!package::ItemKindOf(item.Kind).startsProgram) continue;
    longest = std::max(longest, platform::FileNamePart(session.AnsiToWide(item.FileName.bytes())).size());
  }
  return parent.size() + kPrivateFolderNameLength + longest < kLongestLaunchablePath;
}

PrivateFolderPlace PrivateFolderPlaceFor(const InstallContext& run, bool elevated,
                                         const std::vector<package::SetupRecord>& items, const std::wstring& userTemp) {
  platform::Platform& os = run.os;
  const std::wstring windows = GetSpecialFolder(os.files, CSIDL_WINDOWS);
  const std::wstring windowsTemp = windows.empty() ? std::wstring() : platform::WithTrailingBackslash(windows) + L"Temp\\";
  if (elevated) {
    // Only SYSTEM and the administrators may write in the system's own
    // temporary folder, which GetTempPath2W gives to a run as SYSTEM only.
    std::wstring systemTemp;
    try {
      systemTemp = platform::WithTrailingBackslash(os.files.TempPath2());
    } catch (const std::exception&) {
    }
    if (!windows.empty() && platform::SamePath(systemTemp, platform::WithTrailingBackslash(windows) + L"SystemTemp\\")) {
      return {systemTemp, false,
              L"The run has administrator rights: the private folder is made in the system's temporary folder " +
                  platform::Quoted(systemTemp) + L", which only administrators can change"};
    }
    if (windowsTemp.empty()) return {};
    return {windowsTemp, true,
            L"The run has administrator rights: the private folder is made in the Windows temporary folder " +
                platform::Quoted(windowsTemp) + L", which only administrators can change, not in the user's temporary folder " +
                platform::Quoted(userTemp) + L", which the user's programs can"};
  }
  if (userTemp.empty() || FitsForPrograms(os.session, items, userTemp)) return {userTemp, false, {}};
  // Windows starts no program from a path that long, not even through its
  // short form under every system: the Windows temporary folder, where
  // every user may make a folder of their own, is used instead when the
  // files fit there.
  if (windowsTemp.empty()) return {userTemp, false, {}};
  const std::wstring folder = windowsTemp.substr(0, windowsTemp.size() - 1);
  if (!FitsForPrograms(os.session, items, windowsTemp) || !os.files.DirectoryExists(folder) || os.files.IsReparsePoint(folder))
    return {userTemp, false, {}};
  return {windowsTemp, true,
          L"The user's temporary folder " + platform::Quoted(userTemp) + L" is " + std::to_wstring(userTemp.size()) +
              L" characters long, too long for the package's programs: the private folder is made in the Windows "
              L"temporary folder"};
}

void RemoveStalePrivateFolders(const InstallContext& run, const std::wstring& parent) {
  platform::Platform& os = run.os;
  int removed = 0;
  for (const platform::FolderEntry& entry : os.files.ListFolder(parent.substr(0, parent.size() - 1))) {
    // Only real folders of the setup's own naming; a link is never followed.
    if (!entry.folder || entry.reparsePoint || !IsPrivateFolderName(entry.name)) continue;
    const std::wstring folder = parent + entry.name;
    try {
      // A run that is still going holds its folder: asking for the right to
      // delete it fails then, and the folder is left alone. Everything else
      // goes through this handle: the folder it holds can be neither
      // swapped nor moved, and a junction set on it or on the folder above
      // since the listing shows in its attributes or its final path.
      std::unique_ptr<platform::HeldFolder> hold = os.files.HoldFolder(folder, true);
      if (!hold || hold->IsReparsePoint()) continue;
      const std::optional<std::wstring> finalPath = hold->FinalPath();
      if (!finalPath || !platform::SamePath(*finalPath, folder)) continue;
      // Files directly inside; a folder or a link inside keeps it where it is.
      for (const platform::FolderEntry& inside : hold->List()) {
        if (!inside.folder && !inside.reparsePoint) hold->DeleteEntry(inside.name);
      }
      if (hold->List().empty() && hold->DeleteWhenReleased()) ++removed;
    } catch (const std::exception&) {
      // Left for a later run.
    }
  }
  if (removed > 0) {
    run.log.Write(L"Removed " + std::to_wstring(removed) + (removed == 1 ? L" private folder" : L" private folders") +
            L" left behind by earlier runs in " + platform::Quoted(parent));
  }
}

std::optional<PrivateFolder> CreatePrivateTempFolder(const InstallContext& run,
                                                     const std::vector<package::SetupRecord>& items,
                                                     const std::wstring& userTemp) {
  platform::Platform& os = run.os;
  const bool elevated = os.machine.AdministratorsGroupEnabled();
  // Without a parent the name would be relative to the current folder,
  // which may be any folder (the one the setup file was downloaded to,
  // say): nothing is unpacked then.
  const PrivateFolderPlace place = PrivateFolderPlaceFor(run, elevated, items, userTemp);
  if (place.parent.empty()) throw std::runtime_error("Cannot create a private folder: the temporary folder is unknown");
  if (!place.why.empty()) run.log.Write(place.why);
  // Where other users may make folders too, theirs are not ours to remove.
  if (!place.othersMayAdd) RemoveStalePrivateFolders(run, place.parent);

  for (int attempt = 0; attempt < kPrivateFolderTries; ++attempt) {
    const std::wstring folder = place.parent + std::wstring(kPrivateFolderPrefix) + platform::Hex16(os.machine.RandomNumber());
    // Creation fails when the name exists already, so the folder is ours alone.
    const bool created =
        elevated            ? os.files.CreateDirectoryWithAccess(folder, std::wstring(kElevatedPrivateFolderAccess))
        : place.othersMayAdd ? os.files.CreateDirectoryWithAccess(folder, std::wstring(kOwnerOnlyPrivateFolderAccess))
                             : os.files.CreateDirectory(folder);
    if (!created) continue;
    PrivateFolder made{folder, os.files.HoldFolder(folder, false), elevated};
    const std::wstring unpackFolder = folder + L"\\";
    if (!elevated) {
      run.log.Write(L"Private folder " + platform::Quoted(unpackFolder) + L" made");
      return made;
    }
    // Made by an elevated run: held, it must be the folder just made, not a
    // junction or a link or a folder of the user's put in its place, and it
    // must lie where it was asked for, so it must be the Administrators'.
    // Wine enforces no access rules and reports the user as the owner of
    // every folder: the owner is not asked there.
    std::wstring fault = HeldFolderFault(made.hold.get(), folder);
    if (fault.empty() && !system::IsWine(os)) {
      const auto owner = os.files.OwnerSid(folder);
      if (!owner) {
        fault = L"its owner cannot be read";
      } else if (platform::LowerAscii(*owner) != platform::LowerAscii(kAdministratorsSid)) {
        fault = L"it is owned by " + *owner + L", not by the Administrators";
      }
    }
    if (!fault.empty()) {
      run.log.Write(L"Private folder " + platform::Quoted(folder) + L" refused, nothing is unpacked: " + fault);
      made.hold.reset();
      os.files.RemoveDirectory(folder);
      return std::nullopt;
    }
    run.log.Write(L"Private folder " + platform::Quoted(unpackFolder) +
                  L" made for the Administrators only (the run has administrator rights)");
    return made;
  }
  throw std::runtime_error("Cannot create a private folder in the temporary folder");
}

bool PrivateFolderInPlace(const InstallContext& run, const PrivateFolder& folder) {
  if (!folder.checked) return true;
  const std::wstring fault = HeldFolderFault(folder.hold.get(), folder.path);
  if (fault.empty()) return true;
  run.log.Write(L"Private folder " + platform::Quoted(folder.path) + L" no longer usable: " + fault);
  return false;
}

void RemovePrivateTempFolder(platform::FileSystem& files, PrivateFolder& folder) {
  // Only a folder this run made is removed.
  if (folder.path.empty()) return;
  try {
    folder.hold.reset();
    // Removes the folder only when it is empty: files that could not be
    // deleted stay where they are.
    files.RemoveDirectory(folder.path);
  } catch (const std::exception&) {
  }
  folder.path.clear();
  folder.checked = false;
}

}  // namespace setup::install
