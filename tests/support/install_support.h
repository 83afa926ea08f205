// Small helpers shared by the installation-action tests: filling the
// package's short texts and an installer object on the fake platform.
#pragma once
#include <cstring>
#include <memory>
#include <string>

#include "fake/fake_platform.h"
#include "package/records.h"
#include "setup/installer.h"

namespace setup::testing_support {

// The fake platform with an installer object on it, on plain Windows folders.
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

struct InstallerOnFake {
  InstallerOnFake() {
    UsePlainWindowsFolders(fake);
    installer = std::make_unique<TDataModule1>(fake.platform);
    installer->UserTempFolder = fake.files.tempPath;
  }

  fake::FakePlatform fake;
  std::unique_ptr<TDataModule1> installer;
};

}  // namespace setup::testing_support
