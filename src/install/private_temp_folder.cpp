// The private folder the package's files are unpacked into: a fresh folder
// with an unpredictable name inside the user's temporary folder, so that
// unpacking neither overwrites nor deletes other programs' files there and
// no file planted beforehand sits beside the programs the setup starts.
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/wide_text.h"
#include "setup/installer.h"

namespace setup {
namespace {

// Name prefix of the private folder.
constexpr std::wstring_view kPrivateFolderPrefix = L"QvxSetup-";
// Fresh names tried before giving up; a collision of 64-bit random names
// means something is wrong with the folder or the random source.
constexpr int kPrivateFolderTries = 16;

}  // namespace

void TDataModule1::CreatePrivateTempFolder() {
  UserTempFolder = TempFolder;
  // Without the user's temporary folder the name would be relative to the
  // current folder, which may be any folder (the one the setup file was
  // downloaded to, say): nothing is unpacked then.
  if (UserTempFolder.empty()) throw std::runtime_error("Cannot create a private folder: the temporary folder is unknown");
  for (int attempt = 0; attempt < kPrivateFolderTries; ++attempt) {
    const std::wstring folder =
        UserTempFolder + std::wstring(kPrivateFolderPrefix) + Hex16(os.machine.RandomNumber());
    // Creation fails when the name exists already, so the folder is ours alone.
    if (os.files.CreateDirectory(folder)) {
      TempFolder = folder + L"\\";
      return;
    }
  }
  throw std::runtime_error("Cannot create a private folder in the temporary folder");
}

void TDataModule1::RemovePrivateTempFolder() {
  // Only a folder this object made is removed: it lies in UserTempFolder
  // and carries the private prefix.
  const std::wstring prefix = UserTempFolder + std::wstring(kPrivateFolderPrefix);
  if (TempFolder == UserTempFolder || !TempFolder.starts_with(prefix)) return;
  try {
    std::wstring folder = TempFolder;
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    // Removes the folder only when it is empty: files that could not be
    // deleted stay where they are.
    os.files.RemoveDirectory(folder);
  } catch (const std::exception&) {
  }
  TempFolder = UserTempFolder;
}

}  // namespace setup
