// Whether a held folder is where its path says (see held_folder_check.h).
#include "install/held_folder_check.h"

#include <optional>

#include "platform/step_log.h"
#include "platform/wide_text.h"

namespace setup::install {

std::wstring HeldFolderFault(platform::HeldFolder* hold, const std::wstring& path) {
  if (hold == nullptr) return L"it cannot be held open";
  if (hold->IsReparsePoint()) return L"it is a junction or a link";
  const std::optional<std::wstring> finalPath = hold->FinalPath();
  if (!finalPath) return L"where it lies cannot be read";
  if (!platform::SamePath(*finalPath, path))
    return L"it lies at " + platform::Quoted(*finalPath) + L", not at " + platform::Quoted(path);
  return {};
}

}  // namespace setup::install
