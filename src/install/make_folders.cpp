// Creating a folder together with its missing parents.
#include "install/make_folders.h"

#include "platform/wide_text.h"

namespace setup::install {

void ForceDirectories(platform::FileSystem& files, std::wstring folder) {
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  if (folder.empty() || folder.back() == L':' || files.DirectoryExists(folder)) return;
  const std::wstring parent = platform::FolderPart(folder);
  if (!parent.empty()) ForceDirectories(files, parent);
  files.CreateDirectory(folder);
}

}  // namespace setup::install
