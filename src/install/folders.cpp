// Well-known folders of the machine and the expansion of folder placeholders
// (see folders.h).
#include "install/folders.h"

#include <exception>
#include <string>

#include "install/shell_folders.h"
#include "platform/wide_text.h"

namespace setup::install {
namespace {

// The text up to its first NUL, as the operating system's buffers hold it.
std::wstring UpToNul(std::wstring text) {
  if (auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
  return text;
}

}  // namespace

std::wstring GetTempFolder(platform::FileSystem& files) {
  std::wstring folder;
  try {
    folder = UpToNul(files.TempPath());
  } catch (const std::exception&) {
    return {};
  }
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::wstring GetSpecialFolder(platform::FileSystem& files, int csidl) {
  try {
    return UpToNul(files.SpecialFolder(csidl));
  } catch (const std::exception&) {
    return {};
  }
}

std::wstring GetCommonAppDataFolder(platform::FileSystem& files) { return GetSpecialFolder(files, CSIDL_COMMON_APPDATA); }

std::wstring ProductDataFolder(platform::FileSystem& files) {
  const std::wstring common = GetCommonAppDataFolder(files);
  if (common.empty()) return {};
  return common + std::wstring(kProductDataFolder);
}

std::wstring ExpandFolderPlaceholders(platform::FileSystem& files, const std::wstring& text) {
  std::wstring result = text;
  for (const auto& placeholder : kFolderPlaceholders) {
    // Every folder is asked for, whether or not its placeholder occurs.
    const std::wstring folder = GetSpecialFolder(files, placeholder.csidl);
    // The placeholders are ASCII, so folding A..Z keeps positions aligned.
    const auto at = platform::LowerAscii(result).find(platform::LowerAscii(placeholder.text));
    if (at != std::wstring::npos) result.replace(at, placeholder.text.size(), folder);
  }
  return result;
}

}  // namespace setup::install
