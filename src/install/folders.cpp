// Well-known folders of the machine and the expansion of folder placeholders
// in a copy item's target folder.
#include <exception>
#include <string>

#include "install/shell_folders.h"
#include "platform/wide_text.h"
#include "setup/installer.h"

namespace setup {
namespace {

// The text up to its first NUL, as the operating system's buffers hold it.
std::wstring UpToNul(std::wstring text) {
  if (auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
  return text;
}

}  // namespace

std::wstring TDataModule1::GetTempFolder() {
  std::wstring folder;
  try {
    folder = UpToNul(os.files.TempPath());
  } catch (const std::exception&) {
    return {};
  }
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::wstring TDataModule1::GetSpecialFolder(int csidl) {
  try {
    return UpToNul(os.files.SpecialFolder(csidl));
  } catch (const std::exception&) {
    return {};
  }
}

std::wstring TDataModule1::GetCommonAppDataFolder() {
  return GetSpecialFolder(install::CSIDL_COMMON_APPDATA);
}

std::wstring TDataModule1::ProductDataFolder() {
  const std::wstring common = GetCommonAppDataFolder();
  if (common.empty()) return {};
  return common + std::wstring(install::kProductDataFolder);
}

std::wstring TDataModule1::ExpandFolderPlaceholders(const std::wstring& text) {
  std::wstring result = text;
  for (const auto& placeholder : install::kFolderPlaceholders) {
    // Every folder is asked for, whether or not its placeholder occurs.
    const std::wstring folder = GetSpecialFolder(placeholder.csidl);
    // The placeholders are ASCII, so folding A..Z keeps positions aligned.
    const auto at = LowerAscii(result).find(LowerAscii(placeholder.text));
    if (at != std::wstring::npos) result.replace(at, placeholder.text.size(), folder);
  }
  return result;
}

}  // namespace setup
