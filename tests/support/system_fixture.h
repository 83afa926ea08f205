// What the tests of src/system share, and the tests of the folders above
// them with it: a log that keeps its lines and an information channel that
// shows the one information box as a run with windows does, for calling
// the folders' functions directly on the fake platform; and the fixture
// of the system tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/step_log.h"
#include "system/info_channel.h"

namespace setup::testing_support {

// A log that keeps every line written into it.
struct KeptLog final : platform::StepLog {
  void Write(std::wstring_view text) override { lines.emplace_back(text); }
  // Every line, each ended by a line feed.
  std::wstring Text() const {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"\n";
    return text;
  }
  std::vector<std::wstring> lines;
};

// The information box on the fake's boxes: caption "Info", information
// icon, OK, as a run with windows shows it.
struct BoxInfo final : system::InfoChannel {
  explicit BoxInfo(platform::Platform& os) : os_(os) {}
  void ShowInfo(const std::wstring& text) override {
    os_.boxes.Show(text, L"Info", platform::kMbOk | platform::kMbIconInformation);
  }

 private:
  platform::Platform& os_;
};

}  // namespace setup::testing_support

namespace setup::system::test {

using testing_support::BoxInfo;
using testing_support::KeptLog;

inline constexpr auto LM = platform::Hive::LocalMachine;
inline constexpr auto CU = platform::Hive::CurrentUser;

inline const std::wstring kProduct = L"\\Software\\Veltrane\\Quorvix";
inline const std::wstring kProduct64 = L"\\Software\\Wow6432Node\\Veltrane\\Quorvix";
inline const std::wstring kSettings = L"\\Software\\Veltrane\\Quorvix\\Settings";
inline const std::wstring kInstall = L"\\Software\\Veltrane\\Quorvix\\Install";

class SystemTest : public ::testing::Test {
 protected:
  // Every recorded open of `path` (as asked for, case ignored).
  std::vector<fake::KeyOpen> OpensOf(const std::wstring& path) const {
    std::vector<fake::KeyOpen> found;
    for (const auto& open : fake.registry.opens) {
      if (fake::Lower(open.path) == fake::Lower(path)) found.push_back(open);
    }
    return found;
  }

  fake::FakePlatform fake;
  platform::Platform& os = fake.platform;
  KeptLog log;
  BoxInfo info{fake.platform};
};

}  // namespace setup::system::test
