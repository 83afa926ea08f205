// The one whole-run rig of the tests: a fake machine with the usual
// folders, a setup file from the test package builder at the program's
// path, the switches to start with, and the looks at the machine the run
// tests ask for afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "install_support.h"
#include "system/scrambled_text.h"
#include "system/stored_texts.h"
#include "test_package.h"

namespace setup::testing_support {

// Where a run with the log switch writes the setup's log.
inline constexpr wchar_t kSetupLogPath[] = L"C:\\ProgramData\\Veltrane\\Quorvix\\setup.log";

struct RunRig {
  RunRig() {
    UsePlainWindowsFolders(fake);
    fake.files.AddDirectory(L"C:\\ProgramData");
  }
  // Puts the setup file made from `spec` at the program's path.
  void Install(const TestPackage& spec) { fake.files.AddFile(fake.session.modulePath, MakeTestSetupFile(spec)); }
  // The command line: the program's path, then `args`.
  void Arguments(const std::wstring& args) { fake.session.commandLine = L"\"C:\\Downloads\\setup.exe\" " + args; }
  // The process's token lists the Administrators group.
  void MakeAdministrator() { fake.machine.tokenSids = std::vector<std::wstring>{L"S-1-1-0", L"S-1-5-32-544"}; }
  // The machine answers as Wine does.
  void MakeWine() {
    fake.registry.CreateKey(platform::Hive::CurrentUser, L"\\SOFTWARE\\Wine");
    fake.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
  }
  // Boxes keep their kinds: information boxes, the question, the error box.
  void ExpectBoxStyles() const {
    for (const fake::Box& box : fake.boxes.shown) {
      if (box.caption == L"Info") {
        EXPECT_EQ(box.style, platform::kMbOk | platform::kMbIconInformation);
      } else if (box.caption == system::DescrambleText(system::kNoAdminQuestionCaption)) {
        EXPECT_EQ(box.style, platform::kMbYesNo | platform::kMbIconQuestion);
      }
    }
  }
  // Files left anywhere in the user's temporary folder.
  std::vector<std::wstring> FilesLeftInTemp() const { return fake.files.FilesUnder(fake.files.tempPath); }
  // Folders inside the temporary folder (the private unpack folder).
  std::vector<std::wstring> FoldersLeftInTemp() const {
    std::vector<std::wstring> folders;
    const std::wstring temp = fake::Lower(fake.files.tempPath);
    for (const auto& [lower, path] : fake.files.dirs_) {
      if (lower.starts_with(temp)) folders.push_back(path);
    }
    return folders;
  }
  // Anything a person would see: message boxes and windows.
  std::vector<std::wstring> SeenByAPerson() const {
    std::vector<std::wstring> seen;
    for (const std::wstring& e : fake.events) {
      if (e.starts_with(L"box ") || e.starts_with(L"window ")) seen.push_back(e);
    }
    return seen;
  }

  fake::FakePlatform fake;
};

}  // namespace setup::testing_support
