// The shell folder identifiers (CSIDL values) the installer asks for, and the
// placeholders a copy item's target folder may use to name them.
#pragma once
#include <array>
#include <string_view>

namespace setup::install {

inline constexpr int CSIDL_APPDATA = 0x1A;          // the user's roaming application data
inline constexpr int CSIDL_COMMON_APPDATA = 0x23;   // application data shared by all users
inline constexpr int CSIDL_WINDOWS = 0x24;          // the Windows folder
inline constexpr int CSIDL_SYSTEM = 0x25;           // the Windows system folder
inline constexpr int CSIDL_PROGRAM_FILES = 0x26;    // the program files folder

// The application's own folder below the common application-data folder
// (the installer log and the download folder lie in it).
inline constexpr std::wstring_view kProductDataFolder = L"\\Veltrane\\Quorvix";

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

}  // namespace setup::install
