// Preparing the folders the setup writes its own files into (see
// install/data_folders.h).
#include "install/data_folders.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "install/folders.h"
#include "install/held_folder_check.h"
#include "install/make_folders.h"
#include "install/shell_folders.h"
#include "package/folder_placeholders.h"
#include "platform/wide_text.h"
#include "system/machine_facts.h"

namespace setup::install {

bool IsTrustedOwner(std::wstring_view sid) {
  static constexpr std::array<std::wstring_view, 3> kTrusted{
      L"S-1-5-32-544",  // Administrators
      L"S-1-5-18",      // SYSTEM
      L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
  };
  for (const std::wstring_view trusted : kTrusted) {
    if (platform::LowerAscii(sid) == platform::LowerAscii(trusted)) return true;
  }
  return false;
}

namespace {

std::wstring WithoutTrailingBackslashes(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// The levels of `relative` ("a\b\c"), empty ones dropped.
std::vector<std::wstring> Levels(std::wstring_view relative) {
  std::vector<std::wstring> levels;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find(L'\\', start);
    if (end == std::wstring_view::npos) end = relative.size();
    if (end > start) levels.emplace_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return levels;
}

}  // namespace

std::wstring TrustedBaseOf(platform::FileSystem& files, const std::wstring& target) {
  const std::wstring lowerTarget = platform::LowerAscii(target);
  std::wstring best;
  for (const int csidl : {CSIDL_PROGRAM_FILES, CSIDL_WINDOWS, CSIDL_SYSTEM}) {
    const std::wstring folder = WithoutTrailingBackslashes(GetSpecialFolder(files, csidl));
    if (folder.empty() || folder.size() <= best.size()) continue;
    const std::wstring lowerFolder = platform::LowerAscii(folder) + L"\\";
    if (lowerTarget.compare(0, lowerFolder.size(), lowerFolder) == 0) best = folder;
  }
  if (!best.empty()) return best;
  if (target.size() >= 3 && target[1] == L':' && target[2] == L'\\') return target.substr(0, 2);
  if (target.starts_with(L"\\\\")) {
    const std::size_t server = target.find(L'\\', 2);
    if (server == std::wstring::npos) return {};
    const std::size_t share = target.find(L'\\', server + 1);
    return share == std::wstring::npos ? std::wstring() : target.substr(0, share);
  }
  return {};
}

bool PrepareDataFolder(const InstallContext& run, std::set<std::wstring>& created, const std::wstring& folder) {
  platform::Platform& os = run.os;
  const std::wstring target = WithoutTrailingBackslashes(package::WithBackslashes(folder));
  const std::wstring common = WithoutTrailingBackslashes(GetCommonAppDataFolder(os.files));
  const std::wstring lowerTarget = platform::LowerAscii(target);
  const std::wstring lowerCommon = platform::LowerAscii(common) + L"\\";
  const bool underCommon = !common.empty() && lowerTarget.compare(0, lowerCommon.size(), lowerCommon) == 0;
  // Outside the common application-data folder, a run without
  // administrator rights writes only where its user may write anyway; so
  // does every run under Wine, which enforces no access rules (and reports
  // a mounted file system as a reparse point, as it does a link).
  if (!underCommon && (!os.machine.AdministratorsGroupEnabled() || system::IsWine(os))) {
    ForceDirectories(os.files, target);
    return true;
  }
  // Below the common application-data folder, and for a run with
  // administrator rights wherever a standard user could have prepared a
  // level, every level is checked.
  const std::wstring base = underCommon ? common : TrustedBaseOf(os.files, target);
  if (base.empty() || base.size() >= target.size()) {
    ForceDirectories(os.files, target);
    return true;
  }
  // A drive or share alone (not a folder of the system's).
  const bool userWritableBase = !underCommon && (base.size() == 2 || base.starts_with(L"\\\\"));

  // Wine enforces no access rules: every process may write into every
  // folder, whoever owns it, and Wine reports the user the setup runs as as
  // the owner of every folder, those of the run included. Only the
  // junctions are refused there.
  std::optional<bool> underWine;  // asked once, when an owner matters
  const std::vector<std::wstring> levels = Levels(std::wstring_view(target).substr(base.size() + 1));
  for (const std::wstring& name : levels) {
    if (name == L"." || name == L"..") {
      run.log.Write(L"Folder " + platform::Quoted(target) + L" not used: the path leaves the folder it names");
      return false;
    }
  }
  std::wstring level = base;
  for (const std::wstring& name : levels) {
    level += L"\\" + name;
    const auto refuse = [&](std::wstring_view why) {
      run.log.Write(L"Folder " + platform::Quoted(level) + L" not used: " + std::wstring(why));
      return false;
    };
    if (created.count(platform::LowerAscii(level)) != 0) continue;  // made by this run
    if (!os.files.DirectoryExists(level) && !os.files.IsReparsePoint(level)) {
      // Below a folder a standard user may write in, a level made as it is
      // would take the user's rights from above, so the user could swap it
      // for a junction before it is written into: it gets the setup's own
      // access list there. Below the program files, Windows and system
      // folders it takes theirs.
      const bool made = underCommon || userWritableBase
                            ? os.files.CreateDirectoryWithAccess(level, std::wstring(kDataFolderAccess))
                            : os.files.CreateDirectory(level);
      if (made) {
        created.insert(platform::LowerAscii(level));
        continue;
      }
      // Made by someone else in the meantime: checked below like any other.
      // Nothing there, or a file in its place: the deeper levels cannot be
      // made and checked, so the folder is not used.
      if (!os.files.DirectoryExists(level) && !os.files.IsReparsePoint(level)) return refuse(L"it cannot be created");
    }
    if (os.files.IsReparsePoint(level)) {
      // A whole volume mounted there is the administrators' doing; a
      // junction or a link any user may make.
      if (underCommon || !os.files.IsVolumeMountPoint(level)) return refuse(L"it is a junction or a link");
    }
    if (!underCommon) continue;
    if (!underWine) underWine = system::IsWine(os);
    if (*underWine) continue;
    const auto owner = os.files.OwnerSid(level);
    if (!owner) return refuse(L"its owner cannot be read");
    if (!IsTrustedOwner(*owner)) return refuse(L"it is owned by " + *owner + L", not by the administrators");
  }
  return true;
}

std::unique_ptr<platform::HeldFolder> HoldCheckedFolder(const InstallContext& run, const std::wstring& folder) {
  const std::wstring target = WithoutTrailingBackslashes(package::WithBackslashes(folder));
  std::unique_ptr<platform::HeldFolder> hold = run.os.files.HoldFolder(target, false);
  const std::wstring fault = HeldFolderFault(hold.get(), target);
  if (fault.empty()) return hold;
  run.log.Write(L"Folder " + platform::Quoted(target) + L" not used: " + fault);
  return nullptr;
}

}  // namespace setup::install
