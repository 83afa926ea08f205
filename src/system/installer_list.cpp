// The installed programs' names: one per subkey of the local machine's
// Uninstall key and of its 32-bit twin.
#include "system/installer_list.h"

#include <exception>
#include <stdexcept>

#include "platform/wide_text.h"
#include "system/machine_facts.h"
#include "system/registry_keys.h"

namespace setup::system {

namespace {

// An entry's display name: a string or expandable string as stored; a value
// of another type reads as empty text when it holds no data, else raises.
std::wstring ReadDisplayName(platform::RegKey& key) {
  const std::wstring name = L"DisplayName";
  if (!key.ValueExists(name)) return {};
  switch (key.ValueType(name)) {
    case platform::RegType::String:
    case platform::RegType::ExpandString:
      return key.ReadString(name);
    default:
      if (key.ValueDataSize(name) == 0) return {};
      throw std::runtime_error("Invalid data type for '" + platform::WideToUtf8(name) + "'");
  }
}

// Adds the names of the entries below `path` to `names`.
void ScanUninstallKey(platform::Platform& os, int windowsMajor, const std::wstring& path,
                      std::vector<std::wstring>& names) {
  // From Windows 6 on, a 32-bit process on 64-bit Windows reads the 64-bit
  // view, so the two paths give the 64-bit and the 32-bit programs in turn.
  const std::uint32_t access = (windowsMajor > 5 && QueryWow64(os.machine)) ? keys::kRead64 : keys::kRead;

  std::vector<std::wstring> subkeys;
  if (auto root = os.registry.Open(platform::Hive::LocalMachine, path, access, false)) subkeys = root->SubkeyNames();

  for (const auto& subkey : subkeys) {
    auto entry = os.registry.Open(platform::Hive::LocalMachine, path + L"\\" + subkey, access, false);
    if (!entry) continue;
    std::wstring name;
    try {
      name = ReadDisplayName(*entry);
    } catch (const std::exception&) {
      // the entry counts, without a name
    }
    names.push_back(std::move(name));
  }
}

}  // namespace

std::vector<std::wstring> InstalledProgramNames(platform::Platform& os) {
  int windowsMajor = 0;
  try {
    windowsMajor = os.machine.Version().major;
  } catch (const std::exception&) {
    // an unknown version counts as an old one: no 64-bit view
  }
  QueryWow64(os.machine);  // an error here means no list at all

  std::vector<std::wstring> names;
  try {
    ScanUninstallKey(os, windowsMajor, keys::kUninstallKey, names);
    ScanUninstallKey(os, windowsMajor, keys::kUninstallKeyWow64, names);
  } catch (const std::exception&) {
    // a failed scan keeps what it found so far
  }
  return names;
}

std::size_t CountOfPrograms(const std::vector<std::wstring>& names, const std::wstring& prefix) {
  const std::wstring wanted = platform::LowerAscii(prefix);
  if (wanted.empty()) return 0;
  std::size_t count = 0;
  for (const std::wstring& name : names) {
    if (platform::LowerAscii(name).starts_with(wanted)) ++count;
  }
  return count;
}

}  // namespace setup::system
