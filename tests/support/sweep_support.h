// What the whole-run sweeps share: the package they install (a program, a
// Windows Installer package and two copies, one target written with
// forward slashes), a machine with a user's folders beside an elevated
// run, and the looks at what a run started, changed and left behind.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/wide_text.h"
#include "run_rig.h"

namespace setup::testing_support {

inline constexpr wchar_t kSweepLog[] = L"C:\\ProgramData\\Veltrane\\Quorvix\\setup.log";
inline constexpr wchar_t kCommonTarget[] = L"C:\\ProgramData\\Veltrane\\Quorvix\\codec.dll";
inline constexpr wchar_t kUserTarget[] = L"C:\\Users\\tester\\AppData\\Roaming\\Veltrane\\Quorvix\\user.cfg";

// The package: each file's contents are "contents of <name>".
inline TestPackage SweepPackage(std::uint32_t packMode) {
  return {.items = {TestItem{.name = "tool.exe"},
                    TestItem{.name = "quorvix.msi", .kind = 2, .parameters = "/qn"},
                    TestItem{.name = "codec.dll", .kind = 3, .parameters = "[COMMONAPPDATAFOLDER]\\Veltrane\\Quorvix"},
                    TestItem{.name = "user.cfg", .kind = 4, .parameters = "[APPDATAFOLDER]/Veltrane/Quorvix"}},
          .packMode = packMode};
}

// The machine: the user's profile is the user's own, every user may make
// folders at the drive's root, in ProgramData and in the Windows temporary
// folder; the user's temporary folder is reached through a junction of the
// user's (as a roaming profile's redirection may be).
inline void PrepareSweepMachine(RunRig& m, bool elevated) {
  fake::FakeFileSystem& files = m.fake.files;
  files.userTrees = {L"c:\\users\\tester"};
  files.userMayCreateIn = {L"c:", L"c:\\programdata", L"c:\\windows\\temp"};
  files.AddDirectory(L"C:\\Users\\tester\\AppData\\Local\\Temp");
  files.AddJunction(L"C:\\Users\\tester\\J", L"C:\\Users\\tester\\AppData\\Local\\Temp");
  files.tempPath = L"C:\\Users\\tester\\J\\";
  files.AddDirectory(L"C:\\Users\\tester\\Evil");
  files.AddFile(L"C:\\Victim\\important.txt", "not the setup's");
  m.fake.machine.administratorsEnabled = elevated;
}

// The contents the package gives the file `name`.
inline std::string PackageBytes(const std::wstring& name) { return "contents of " + platform::WideToUtf8(name); }

// Every file of the machine with its contents.
inline std::map<std::wstring, std::string> AllFiles(const fake::FakeFileSystem& files) {
  std::map<std::wstring, std::string> all;
  for (const auto& [key, file] : files.files_) all[key] = std::string(file.data->begin(), file.data->end());
  return all;
}

// The exit codes a run may end with (setup/exit_codes.h).
inline bool IsDocumentedEnding(int code) {
  static const std::set<int> kCodes = {0, 1, 740, 1603, 1620, 3010};
  return kCodes.count(code) > 0;
}

// True when `path` (resolved, any case) lies in `folder` or is it.
inline bool Inside(const std::wstring& path, const std::wstring& folder) {
  const std::wstring p = platform::LowerAscii(path), f = platform::LowerAscii(folder);
  return p == f || p.starts_with(f + L"\\");
}

// The private folder of a run, as it lies in the Windows or the user's
// temporary folder: a folder named QvxSetup-... anywhere.
inline bool InAPrivateFolder(const std::wstring& path) {
  return platform::LowerAscii(path).find(L"\\qvxsetup-") != std::wstring::npos;
}

}  // namespace setup::testing_support
