// Well-known folders of the machine and the expansion of folder
// placeholders in a copy item's target folder.
#pragma once
#include <string>

#include "platform/platform.h"

namespace setup::install {

// The user's temporary folder with a trailing backslash; empty when unknown.
std::wstring GetTempFolder(platform::FileSystem& files);
// The well-known folder `csidl` (install/shell_folders.h); empty when unknown.
std::wstring GetSpecialFolder(platform::FileSystem& files, int csidl);
// The common application-data folder; empty when unknown.
std::wstring GetCommonAppDataFolder(platform::FileSystem& files);
// The product's own data folder, [COMMONAPPDATAFOLDER]\Veltrane\Quorvix,
// where the setup's log, Windows Installer's log and the downloads go;
// empty when the common application-data folder is unknown.
std::wstring ProductDataFolder(platform::FileSystem& files);
// `text` with the first occurrence of each folder placeholder
// ("[COMMONAPPDATAFOLDER]" and the others, in any case) replaced by its folder.
std::wstring ExpandFolderPlaceholders(platform::FileSystem& files, const std::wstring& text);

}  // namespace setup::install
