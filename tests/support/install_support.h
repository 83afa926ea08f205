// What the tests of src/install share: a fake machine with the folders of
// a plain Windows installation, and the log, the information channel and
// the data folders the install functions take.
#pragma once
#include <set>
#include <string>

#include "fake/fake_platform.h"
#include "install/install_context.h"
#include "system_fixture.h"

namespace setup::testing_support {

// Gives the fake the shell folders of a plain 64-bit Windows installation
// seen by a native process, and its temp folder.
inline void UsePlainWindowsFolders(fake::FakePlatform& fake) {
  fake.files.specialFolders = {
      {0x1A, L"C:\\Users\\tester\\AppData\\Roaming"}, {0x23, L"C:\\ProgramData"},
      {0x24, L"C:\\Windows"},                         {0x25, L"C:\\Windows\\system32"},
      {0x26, L"C:\\Program Files"},
  };
  fake.files.AddDirectory(fake.files.tempPath);
}

// The setup's folders below the common application-data folder, and a
// user's SID for the levels a user owns.
inline constexpr wchar_t kVendorDataFolder[] = L"C:\\ProgramData\\Veltrane";
inline constexpr wchar_t kProductDataFolder[] = L"C:\\ProgramData\\Veltrane\\Quorvix";
inline constexpr wchar_t kUserSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

// How a folder level is found before the setup looks at it.
struct FolderLevel {
  const wchar_t* path;
  const wchar_t* owner = nullptr;  // nullptr: the administrators; L"": unreadable
  bool junction = false;
};

// Puts `level` on the fake's file system.
inline void Seed(fake::FakeFileSystem& files, const FolderLevel& level) {
  files.AddDirectory(level.path);
  if (level.owner != nullptr) files.owners[fake::Lower(level.path)] = level.owner;
  if (level.junction) files.reparsePoints.insert(fake::Lower(level.path));
}

// The fake platform on plain Windows folders, with a log that keeps its
// lines and the data folders a run made, for calling install functions.
struct InstallOnFake {
  InstallOnFake() { UsePlainWindowsFolders(fake); }
  // The platform and the log, as the install functions take them.
  install::InstallContext Context() { return {fake.platform, log}; }

  fake::FakePlatform fake;
  KeptLog log;
  BoxInfo info{fake.platform};
  std::set<std::wstring> createdDataFolders;  // install/data_folders.h
};

}  // namespace setup::testing_support
