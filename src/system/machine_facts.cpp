// Facts about the machine the setup decides on (see machine_facts.h).
#include "system/machine_facts.h"

#include <algorithm>
#include <stdexcept>

#include "system/registry_keys.h"

namespace setup::system {

namespace {
constexpr wchar_t kAdministratorsSid[] = L"S-1-5-32-544";  // BUILTIN\Administrators
}  // namespace

bool QueryWow64(platform::Machine& machine) {
  switch (machine.IsWow64Process()) {
    case platform::Wow64Answer::NoEntryPoint:
      return false;
    case platform::Wow64Answer::CallFailed:
      throw std::runtime_error("IsWow64: bad process handle");
    case platform::Wow64Answer::Yes:
      return true;
    case platform::Wow64Answer::No:
      break;
  }
  return false;
}

// The group list comes whole from the platform, however long it is: a token
// with many groups (common in domains) must not lose its Administrators
// entry to a fixed-size buffer. Attributes are not looked at, so a listed
// but disabled group counts too.
bool IsAdministrator(platform::Machine& machine) {
  auto sids = machine.TokenGroupSids();
  if (!sids) return false;
  return std::find(sids->begin(), sids->end(), kAdministratorsSid) != sids->end();
}

bool IsWine(platform::Platform& platform) {
  // The library is probed only when the user's hive has Wine's key.
  if (!platform.registry.Open(platform::Hive::CurrentUser, keys::kWineKey, keys::kRead, false)) return false;
  try {
    return platform.machine.LibraryExportsAny(L"ntdll.dll", {"wine_get_version", "wine_nt_to_unix_file_name"})
        .value_or(false);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace setup::system
