// Shared fixture of the system-integration tests: a fake platform and an
// installer object on it, created on first use so a test can shape the
// machine (bitness, registry) beforehand.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake/fake_platform.h"
#include "setup/installer.h"

namespace setup::system::test {

inline constexpr auto LM = platform::Hive::LocalMachine;
inline constexpr auto CU = platform::Hive::CurrentUser;

inline const std::wstring kProduct = L"\\Software\\Veltrane\\Quorvix";
inline const std::wstring kProduct64 = L"\\Software\\Wow6432Node\\Veltrane\\Quorvix";
inline const std::wstring kSettings = L"\\Software\\Veltrane\\Quorvix\\Settings";
inline const std::wstring kInstall = L"\\Software\\Veltrane\\Quorvix\\Install";

class SystemTest : public ::testing::Test {
 protected:
  // The installer object; its creation scans the installed programs, and the
  // registry's record of opens is cleared afterwards.
  TDataModule1& Installer() {
    if (!installer_) {
      installer_ = std::make_unique<TDataModule1>(fake.platform);
      fake.registry.opens.clear();
    }
    return *installer_;
  }

  // Every recorded open of `path` (as asked for, case ignored).
  std::vector<fake::KeyOpen> OpensOf(const std::wstring& path) const {
    std::vector<fake::KeyOpen> found;
    for (const auto& open : fake.registry.opens) {
      if (fake::Lower(open.path) == fake::Lower(path)) found.push_back(open);
    }
    return found;
  }

  fake::FakePlatform fake;

 private:
  std::unique_ptr<TDataModule1> installer_;
};

}  // namespace setup::system::test
