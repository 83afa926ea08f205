// The folder placeholders a copy item's target may begin with, the shell
// folders (CSIDL values) they stand for, and the rule for a folder path that
// names its drive or share. The setup expands the placeholders and applies
// the rule to the result; the builder checks manifests against the same
// table and rule, so that the two cannot drift apart.
#pragma once
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace setup::package {

inline constexpr int CSIDL_APPDATA = 0x1A;          // the user's roaming application data
inline constexpr int CSIDL_COMMON_APPDATA = 0x23;   // application data shared by all users
inline constexpr int CSIDL_WINDOWS = 0x24;          // the Windows folder
inline constexpr int CSIDL_SYSTEM = 0x25;           // the Windows system folder
inline constexpr int CSIDL_PROGRAM_FILES = 0x26;    // the program files folder

// One folder placeholder and the shell folder it stands for.
struct FolderPlaceholder {
  std::wstring_view text;
  int csidl;
};

// The placeholders in the order the expansion replaces them.
inline constexpr std::array<FolderPlaceholder, 5> kFolderPlaceholders{{
    {L"[COMMONAPPDATAFOLDER]", CSIDL_COMMON_APPDATA},
    {L"[APPDATAFOLDER]", CSIDL_APPDATA},
    {L"[WINDOWSFOLDER]", CSIDL_WINDOWS},
    {L"[SYSTEMFOLDER]", CSIDL_SYSTEM},
    {L"[PROGRAMFILESFOLDER]", CSIDL_PROGRAM_FILES},
}};

// How a folder path begins.
enum class FolderRoot {
  None,    // relative: "Quorvix", "\Quorvix" or "C:Quorvix" would be taken from the current folder or drive
  Drive,   // a drive letter, a colon and a separator: "C:\...", "C:/..."
  Server,  // "\\server" with no share name after it: "\\server", "\\server\", "\\server\\x"
  Share,   // "\\server\share..."
};

namespace detail {

template <typename Char>
constexpr FolderRoot RootOf(std::basic_string_view<Char> path) {
  const auto letter = [](Char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const auto separator = [](Char c) { return c == Char('\\') || c == Char('/'); };
  if (path.size() >= 3 && letter(path[0]) && path[1] == Char(':') && separator(path[2])) return FolderRoot::Drive;
  if (path.size() < 3 || path[0] != Char('\\') || path[1] != Char('\\') || path[2] == Char('\\')) {
    return FolderRoot::None;
  }
  const std::size_t serverEnd = path.find(Char('\\'), 2);
  if (serverEnd == std::basic_string_view<Char>::npos) return FolderRoot::Server;
  const std::size_t shareEnd = path.find(Char('\\'), serverEnd + 1);
  const std::size_t end = shareEnd == std::basic_string_view<Char>::npos ? path.size() : shareEnd;
  return end > serverEnd + 1 ? FolderRoot::Share : FolderRoot::Server;
}

}  // namespace detail

// How `path` begins: with a drive, a server and share, a server alone, or
// nothing that fixes where it is.
constexpr FolderRoot RootOfFolder(std::wstring_view path) { return detail::RootOf(path); }
constexpr FolderRoot RootOfFolder(std::string_view path) { return detail::RootOf(path); }

// A copy target as the setup and the builder check and use it: every
// forward slash turned into a backslash. Windows takes both as separators,
// so a target written with slashes must meet the same checks, level by
// level, as one written with backslashes; the setup turns it before any
// check, the builder before it checks and stores it.
inline std::wstring WithBackslashes(std::wstring_view path) {
  std::wstring turned(path);
  std::replace(turned.begin(), turned.end(), L'/', L'\\');
  return turned;
}
inline std::string WithBackslashes(std::string_view path) {
  std::string turned(path);
  std::replace(turned.begin(), turned.end(), '/', '\\');
  return turned;
}

// A folder path that names its drive or share: "C:\..." (or "C:/..."), or
// "\\server..." with at least a server name. The setup writes a copy item's
// files only into such a folder, after expanding the placeholders.
constexpr bool IsAbsoluteFolder(std::wstring_view path) { return RootOfFolder(path) != FolderRoot::None; }
constexpr bool IsAbsoluteFolder(std::string_view path) { return RootOfFolder(path) != FolderRoot::None; }

}  // namespace setup::package
