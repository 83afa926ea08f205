// The shell folder identifiers (CSIDL values) the installer asks for, and the
// placeholders a copy item's target folder may use to name them.
#pragma once
#include <string_view>

#include "package/folder_placeholders.h"

namespace setup::install {

// The shell folders and their placeholders live with the package format,
// which the builder shares (package/folder_placeholders.h).
using package::CSIDL_APPDATA;
using package::CSIDL_COMMON_APPDATA;
using package::CSIDL_PROGRAM_FILES;
using package::CSIDL_SYSTEM;
using package::CSIDL_WINDOWS;
using package::FolderPlaceholder;
using package::kFolderPlaceholders;

// The application's own folder below the common application-data folder
// (the installer log and the download folder lie in it).
inline constexpr std::wstring_view kProductDataFolder = L"\\Veltrane\\Quorvix";

}  // namespace setup::install
