// The list of installed programs: one entry per subkey of the local
// machine's Uninstall key and of its 32-bit twin, read when the list is
// switched on while empty.
#include "system/installer_list.h"

#include <exception>
#include <stdexcept>

#include "platform/wide_text.h"
#include "system/machine_facts.h"
#include "system/registry_keys.h"

namespace setup::system {

namespace {

constexpr std::size_t kGrowth = 1000;  // the array grows by this many entries

// A value read as a string: a string or expandable string as stored; a value
// of another type reads as empty text when it holds no data, else raises.
std::wstring ReadStringValue(platform::RegKey& key, const std::wstring& name) {
  switch (key.ValueType(name)) {
    case platform::RegType::String:
    case platform::RegType::ExpandString:
      return key.ReadString(name);
    default:
      if (key.ValueDataSize(name) == 0) return {};
      throw std::runtime_error("Invalid data type for '" + platform::WideToUtf8(name) + "'");
  }
}

// Reads the entry's values in order, each only when present. A value of the
// wrong type raises and leaves the later fields as they are.
void ReadEntryValues(platform::RegKey& key, TInstItem& item) {
  auto readString = [&key](const wchar_t* name, std::wstring& field) {
    if (key.ValueExists(name)) field = ReadStringValue(key, name);
  };
  readString(L"DisplayName", item.DisplayName);
  readString(L"DisplayVersion", item.DisplayVersion);
  if (key.ValueExists(L"EstimatedSize")) item.EstimatedSize = key.ReadInteger(L"EstimatedSize");
  readString(L"InstallDate", item.InstallDate);
  readString(L"UninstallString", item.UninstallString);
  readString(L"InstallSource", item.InstallSource);
  readString(L"InstallLocation", item.InstallLocation);
  if (key.ValueExists(L"Language") && key.ValueType(L"Language") == platform::RegType::Integer) {
    item.Language = key.ReadInteger(L"Language");
  }
  if (key.ValueExists(L"Version") && key.ValueType(L"Version") == platform::RegType::Integer &&
      key.ValueDataSize(L"Version") > 0) {
    try {
      item.Version = key.ReadInteger(L"Version");
    } catch (const std::exception&) {
      item.Version = 0;
    }
  }
}

}  // namespace

TInstallerList::TInstallerList(platform::Platform& platform) : os(platform) {
  try {
    auto version = os.machine.Version();
    FMajorVersion = version.major;
    FMinorVersion = version.minor;
  } catch (const std::exception&) {
    // an unknown version counts as an old one: no 64-bit view
  }
  Fx64 = IsWow64();  // an error here ends the construction
}

void TInstallerList::SetActive(bool value) {
  if (value == FActive) return;
  FActive = value;
  if (value && FCount < 1) FActive = Rescan();
}

bool TInstallerList::Rescan() {
  FCount = 0;
  try {
    ScanUninstallKey(keys::kUninstallKey);
    ScanUninstallKey(keys::kUninstallKeyWow64);
  } catch (const std::exception&) {
    // a failed scan keeps what it found so far
  }
  return FCount > 0;
}

void TInstallerList::ScanUninstallKey(const std::wstring& path) {
  // From Windows 6 on, a 32-bit process on 64-bit Windows reads the 64-bit
  // view, so the two paths give the 64-bit and the 32-bit programs in turn.
  const std::uint32_t access = (FMajorVersion > 5 && IsWow64()) ? keys::kRead64 : keys::kRead;

  std::vector<std::wstring> names;
  if (auto root = os.registry.Open(platform::Hive::LocalMachine, path, access, false)) names = root->SubkeyNames();

  for (const auto& name : names) {
    const std::wstring entryPath = path + L"\\" + name;
    auto entry = os.registry.Open(platform::Hive::LocalMachine, entryPath, access, false);
    if (!entry) continue;
    TInstItem item;
    item.RootKey = platform::Hive::LocalMachine;
    item.Key = entryPath;
    try {
      ReadEntryValues(*entry, item);
    } catch (const std::exception&) {
      // the entry keeps what was read before the unreadable value
    }
    AddItem(item);
  }
}

bool TInstallerList::IsWow64() { return QueryWow64(os.machine); }

std::int32_t TInstallerList::Add() {
  if (InstallList.size() <= static_cast<std::size_t>(FCount)) InstallList.resize(InstallList.size() + kGrowth);
  return FCount++;
}

std::int32_t TInstallerList::AddItem(const TInstItem& item) {
  const std::int32_t index = Add();
  InstallList[index] = item;
  return index;
}

std::int32_t TInstallerList::CountOf(const std::wstring& displayName) const {
  const std::wstring wanted = platform::LowerAscii(displayName);
  if (wanted.empty()) return 0;
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < FCount; ++i) {
    if (platform::LowerAscii(InstallList[i].DisplayName).starts_with(wanted)) ++count;
  }
  return count;
}

std::int32_t TInstallerList::IndexOf(const std::wstring& displayName, std::int32_t SubIdx) const {
  const std::wstring wanted = platform::LowerAscii(displayName);
  if (wanted.empty() || SubIdx < 0) return -1;
  std::int32_t seen = 0;
  for (std::int32_t i = 0; i < FCount; ++i) {
    if (platform::LowerAscii(InstallList[i].DisplayName).starts_with(wanted) && seen++ == SubIdx) return i;
  }
  return -1;
}

}  // namespace setup::system
