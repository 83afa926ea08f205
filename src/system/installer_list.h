// The list of programs installed on the machine, read from the local
// machine's Uninstall keys (native and 32-bit twin).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace setup::system {

// One installed program as its Uninstall key records it.
struct TInstItem {
  platform::Hive RootKey = platform::Hive::LocalMachine;
  std::wstring Key;
  std::wstring DisplayName;
  std::wstring DisplayVersion;
  std::uint32_t EstimatedSize = 0;
  std::wstring InstallDate;
  std::wstring UninstallString;
  std::wstring InstallSource;
  std::wstring InstallLocation;
  std::uint32_t Language = 0;
  std::uint32_t Version = 0;
};

class TInstallerList {
 public:
  // Reads the Windows version (errors ignored) and IsWow64 (its error ends
  // the construction). The new list is inactive and empty.
  explicit TInstallerList(platform::Platform& platform);

  // The list's declared interface includes readers that the setup itself
  // never calls (the version, the entry count, x64, IndexOf, Item,
  // Capacity); they are kept because the tests check the list's state
  // through them.
  // The Windows version read at creation.
  std::int32_t BSMajorVersion() const { return FMajorVersion; }
  std::int32_t BSMinorVersion() const { return FMinorVersion; }
  // The number of entries.
  std::int32_t Count() const { return FCount; }
  // IsWow64 as read at creation.
  bool x64() const { return Fx64; }
  // True while the list holds the scanned entries.
  bool Active() const { return FActive; }
  // Switching on an empty list scans the registry; the list stays active
  // only when the scan found entries.
  void SetActive(bool value);

  // Makes room for one entry; returns its position.
  std::int32_t Add();
  // Adds a copy of `item`; returns its position.
  std::int32_t AddItem(const TInstItem& item);
  // Entries whose DisplayName begins with `displayName` (A..Z folded).
  std::int32_t CountOf(const std::wstring& displayName) const;
  // Position of the SubIdx-th entry (from 0) whose DisplayName begins with
  // `displayName`, or -1.
  std::int32_t IndexOf(const std::wstring& displayName, std::int32_t SubIdx) const;
  // Entry at `index` (0 <= index < Count()).
  const TInstItem& Item(std::int32_t index) const { return InstallList[index]; }
  // Allocated positions (a multiple of 1000).
  std::size_t Capacity() const { return InstallList.size(); }

 private:
  bool Rescan();
  void ScanUninstallKey(const std::wstring& path);
  bool IsWow64();

  platform::Platform& os;
  bool FActive = false;
  std::int32_t FMajorVersion = 0;
  std::int32_t FMinorVersion = 0;
  std::int32_t FCount = 0;
  bool Fx64 = false;
  std::vector<TInstItem> InstallList;
};

}  // namespace setup::system
