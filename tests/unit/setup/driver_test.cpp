// The whole run from start-up on the fake platform: which messages, waits,
// windows and programs the user meets, in which order, for every way a run
// can end; package loading messages; start-up refusals; the last-resort
// error box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "jpeg_support.h"
#include "package/settings.h"
#include "run_rig.h"
#include "setup/debugger_check.h"
#include "setup/startup.h"
#include "system/stored_texts.h"
#include "test_package.h"

namespace setup {
namespace {

using fake::FakePlatform;

// What the test package holds.
struct PackageSpec {
  std::int32_t packMode = 1;
  std::uint32_t flags = 0;
  bool picture = false;
  std::vector<std::uint8_t> brokenPicture;  // a picture the setup refuses
  bool optionalItem = false;
  std::string done = "All done", fail = "It failed", updateDone = "Updated", updateFail = "Update failed";
};

// The package as the test package builder takes it: "tool.exe" (run, stop
// on failure) and, when asked, the optional "extra.exe", each 300 bytes
// and more, behind an 8000-byte program image.
testing_support::TestPackage ToTestPackage(const PackageSpec& spec) {
  testing_support::TestPackage package;
  package.packMode = static_cast<std::uint32_t>(spec.packMode);
  package.flags = spec.flags;
  package.versionMajor = 1;
  package.versionMinor = 0;
  package.versionBuild = 0;
  package.title = "Quorvix 1";
  package.optionsCaption = "Options";
  package.optionsHeading = "Choose";
  package.done = spec.done;
  package.fail = spec.fail;
  package.updateDone = spec.updateDone;
  package.updateFail = spec.updateFail;
  package.items.clear();
  auto addItem = [&](const std::string& name, bool optional) {
    const std::string data = "program " + name + std::string(300, 'x');
    package.items.push_back({.name = name,
                             .parameters = "/quiet",
                             .optional = optional,
                             .defaultChecked = true,
                             .caption = "Extras",
                             .data = std::vector<std::uint8_t>(data.begin(), data.end())});
  };
  addItem("tool.exe", false);
  if (spec.optionalItem) addItem("extra.exe", true);
  if (spec.picture) package.picture = testing::MakeJpeg(40, 30);
  if (!spec.brokenPicture.empty()) package.picture = spec.brokenPicture;
  return package;
}

// The setup file of `spec`.
std::vector<std::uint8_t> MakeSetupFile(const PackageSpec& spec,
                                        const package::PackageSettings& settings = package::BuiltInSettings()) {
  return testing_support::MakeTestSetupFile(ToTestPackage(spec), settings);
}

std::wstring Plain(std::wstring_view stored) { return system::DescrambleText(stored); }

std::wstring MessageA() {
  return Plain(system::kNoAdmin1) + L"\r" + Plain(system::kNoAdmin2) + L"\r\r" + Plain(system::kNoAdmin3) + L"\r" + Plain(system::kNoAdmin4);
}
std::wstring MessageB() {
  return Plain(system::kSetupCancelled1) + L"\r" + Plain(system::kSetupCancelled2) + L"\r\r" + Plain(system::kSetupCancelled3) + L"\r" +
         Plain(system::kSetupCancelled4);
}

// The event log retold in short words: "A", "B", "question", "info:<text>",
// "sleep", "welcome", "options", "downloads", "run <file>", "unpack",
// "delete". Other events are left out.
std::vector<std::wstring> Story(const FakePlatform& fake) {
  std::vector<std::wstring> story;
  auto add = [&](const std::wstring& word) {
    if ((word == L"unpack" || word == L"delete") && !story.empty() && story.back() == word) return;
    story.push_back(word);
  };
  const std::wstring question = Plain(system::kNoAdminQuestion1) + L"\r\r" + Plain(system::kNoAdminQuestion2);
  for (const std::wstring& e : fake.events) {
    if (e.starts_with(L"box Info: ")) {
      const std::wstring text = e.substr(10);
      add(text == MessageA() ? L"A" : text == MessageB() ? L"B" : L"info:" + text);
    } else if (e == L"box " + Plain(system::kNoAdminQuestionCaption) + L": " + question) {
      add(L"question");
    } else if (e.starts_with(L"box ")) {
      add(L"box?" + e);
    } else if (e.starts_with(L"sleep ")) {
      add(e == L"sleep 1000" ? L"sleep" : e);
    } else if (e.starts_with(L"window ")) {
      add(e.substr(7));
    } else if (e.starts_with(L"run ")) {
      add(e.find(L"tool.exe") != std::wstring::npos    ? L"run tool"
          : e.find(L"extra.exe") != std::wstring::npos ? L"run extra"
                                                       : e);
    } else if (e.starts_with(L"create file ")) {
      add(L"unpack");
    } else if (e.starts_with(L"delete file ")) {
      add(L"delete");
    }
  }
  return story;
}

// The whole-run rig, its package described as these cases describe it.
struct Rig : testing_support::RunRig {
  void Install(const PackageSpec& spec) { RunRig::Install(ToTestPackage(spec)); }
};

class RunTest : public ::testing::Test, protected Rig {};

struct RunCase {
  const char* name;
  PackageSpec spec;
  std::wstring args;
  bool admin = false;
  bool wine = false;
  std::vector<int> answers;  // one per box shown, OK boxes included
  bool welcomeConfirmed = true;
  bool optionsConfirmed = true;
  std::uint32_t toolExit = 0;
  std::vector<std::wstring> story;
};

TEST(RunCases, EveryWayARunEnds) {
  const PackageSpec adminFlag{.flags = 2};
  const std::vector<RunCase> cases = {
      {"success shows the done text", {}, L"", false, false, {}, true, true, 0,
       {L"unpack", L"run tool", L"delete", L"info:All done"}},
      {"success with empty done text shows nothing", {.done = ""}, L"", false, false, {}, true, true, 0,
       {L"unpack", L"run tool", L"delete"}},
      {"failed item shows the fail text", {}, L"", false, false, {}, true, true, 3,
       {L"unpack", L"run tool", L"delete", L"info:It failed"}},
      {"empty fail text still shows an empty box", {.fail = ""}, L"", false, false, {}, true, true, 3,
       {L"unpack", L"run tool", L"delete", L"info:"}},
      {"update switch: pause, update done text", {.picture = true}, L"/update", false, false, {}, true, true, 0,
       {L"sleep", L"unpack", L"run tool", L"delete", L"info:Updated"}},
      {"update switch: update fail text", {}, L"/UPDATE", false, false, {}, true, true, 3,
       {L"sleep", L"unpack", L"run tool", L"delete", L"info:Update failed"}},
      {"update run with empty update done text", {.updateDone = ""}, L"/UPDATE", false, false, {}, true, true, 0,
       {L"sleep", L"unpack", L"run tool", L"delete"}},
      {"admin flag, administrator: no question", adminFlag, L"", true, false, {}, true, true, 0,
       {L"unpack", L"run tool", L"delete", L"info:All done"}},
      {"admin flag, no rights, answer No", adminFlag, L"", false, false, {1, 7}, true, true, 0,
       {L"A", L"sleep", L"question", L"sleep", L"B"}},
      {"admin flag, no rights, Escape counts as No", adminFlag, L"", false, false, {1, 2}, true, true, 0,
       {L"A", L"sleep", L"question", L"sleep", L"B"}},
      {"admin flag, no rights, answer Yes", adminFlag, L"", false, false, {1, 6}, true, true, 0,
       {L"A", L"sleep", L"question", L"unpack", L"run tool", L"delete", L"info:All done"}},
      {"admin switch skips the question", adminFlag, L"/noadmin", false, false, {}, true, true, 0,
       {L"unpack", L"run tool", L"delete", L"info:All done"}},
      {"Wine skips the question", adminFlag, L"", false, true, {}, true, true, 0,
       {L"unpack", L"run tool", L"delete", L"info:All done"}},
      {"update switch skips the question", adminFlag, L"/UPDATE", false, false, {}, true, true, 0,
       {L"sleep", L"unpack", L"run tool", L"delete", L"info:Updated"}},
      {"no admin flag: no question without rights", {}, L"", false, false, {}, true, true, 0,
       {L"unpack", L"run tool", L"delete", L"info:All done"}},
      {"picture: welcome screen first", {.picture = true}, L"/NOADMIN", false, false, {}, true, true, 0,
       {L"welcome", L"unpack", L"run tool", L"delete", L"info:All done"}},
      {"welcome not confirmed ends silently", {.picture = true}, L"", false, false, {}, false, true, 0,
       {L"welcome"}},
      {"optional item: options, then both items", {.optionalItem = true}, L"", false, false, {}, true, true, 0,
       {L"options", L"unpack", L"run tool", L"run extra", L"delete", L"info:All done"}},
      {"options cancelled: fail text, nothing unpacked", {.optionalItem = true}, L"", false, false, {}, true, false,
       0, {L"options", L"info:It failed"}},
      {"options cancelled with empty fail text", {.optionalItem = true, .fail = ""}, L"", false, false, {}, true,
       false, 0, {L"options", L"info:"}},
      {"options cancelled in an update run", {.optionalItem = true}, L"/UPDATE", false, false, {}, true, false, 0,
       {L"sleep", L"options", L"info:Update failed"}},
      {"welcome and options, then failure", {.picture = true, .optionalItem = true}, L"", false, false, {}, true,
       true, 5, {L"welcome", L"options", L"unpack", L"run tool", L"delete", L"info:It failed"}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto& fake = rig.fake;
    rig.Install(c.spec);
    if (!c.args.empty()) rig.Arguments(c.args);
    if (c.admin) rig.MakeAdministrator();
    if (c.wine) rig.MakeWine();
    fake.boxes.answers.assign(c.answers.begin(), c.answers.end());
    fake.windows.welcomeResult = c.welcomeConfirmed;
    if (!c.optionsConfirmed) {
      fake.windows.optionsAnswer = [](const std::vector<platform::OptionBox>&) { return std::nullopt; };
    }
    if (c.toolExit != 0) fake.processes.ExitWith(L"tool.exe", c.toolExit);

    EXPECT_EQ(RunSetup(fake.platform), 0);
    EXPECT_EQ(Story(fake), c.story);
    EXPECT_TRUE(rig.FilesLeftInTemp().empty());
    EXPECT_TRUE(rig.FoldersLeftInTemp().empty());
    rig.ExpectBoxStyles();
  }
}

TEST(RunCases, PackModeChoosesTheUnpackRoutine) {
  for (std::int32_t packMode : {1, 0, 2, -1}) {
    SCOPED_TRACE(packMode);
    Rig rig;
    auto& fake = rig.fake;
    rig.Install({.packMode = packMode});
    std::string seen;
    fake.processes.ExitWith(L"tool.exe", 0, [&] {
      for (const std::wstring& path : rig.FilesLeftInTemp()) {
        if (path.ends_with(L"tool.exe")) seen = fake.files.ReadText(path).value_or("");
      }
    });
    EXPECT_EQ(RunSetup(fake.platform), 0);
    EXPECT_EQ(seen, "program tool.exe" + std::string(300, 'x'));
  }
}

TEST_F(RunTest, SettingsAndDownloadErrorsAreIgnored) {
  Install({});
  // A recorded language makes the product values write it, and every write
  // fails; the download dialog's plug-in run then fails to write as well.
  fake.registry.SetString(platform::Hive::CurrentUser, L"\\Software\\Veltrane\\Quorvix\\Settings", L"Language", L"ENG");
  fake.registry.failWrites = true;
  fake.windows.downloadsAnswer = [](const std::vector<platform::DownloadRow>& rows) {
    return std::optional<std::vector<bool>>(std::vector<bool>(rows.size(), true));
  };

  EXPECT_EQ(RunSetup(fake.platform), 0);
  const std::vector<std::wstring> story = Story(fake);
  ASSERT_GE(story.size(), 5u);
  EXPECT_EQ(story[0], L"unpack");
  EXPECT_EQ(story[1], L"run tool");
  EXPECT_EQ(story[2], L"downloads");
  EXPECT_EQ(story[story.size() - 2], L"delete");
  EXPECT_EQ(story.back(), L"info:All done");
  EXPECT_TRUE(FilesLeftInTemp().empty());
}

TEST_F(RunTest, AnUnpackErrorEndsTheProgramWithTheErrorBox) {
  Install({});
  fake.files.failWriteAfter = 10;

  EXPECT_EQ(RunSetup(fake.platform), 1);
  ASSERT_FALSE(fake.boxes.shown.empty());
  const fake::Box& last = fake.boxes.shown.back();
  EXPECT_EQ(last.style, platform::kMbOk | platform::kMbIconError);
  EXPECT_EQ(last.caption, L"Quorvix Setup");
  EXPECT_NE(last.text.find(L"tool.exe"), std::wstring::npos) << last.text;
  EXPECT_EQ(fake.processes.launches.size(), 0u);
  EXPECT_EQ(fake.boxes.shown.size(), 1u);
}

TEST(RunCases, AWelcomePictureThatCannotBeShownEndsWithTheErrorBox) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> picture;
    const wchar_t* reason;
  };
  std::vector<std::uint8_t> cut = testing::MakeJpeg(40, 30);
  cut.resize(cut.size() * 2 / 3);
  const Case cases[] = {
      {"no JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9}, L"cannot be decoded"},
      {"frame header of 32769 x 32768", testing::WithFrameSize(testing::MakeJpeg(8, 8), 32769, 32768),
       L"too large: 32769 x 32768"},
      {"cut short", cut, L"Premature end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig run;
    run.Install({.brokenPicture = c.picture});
    EXPECT_EQ(RunSetup(run.fake.platform), 1);
    EXPECT_TRUE(run.fake.windows.welcomes.empty());
    ASSERT_EQ(run.fake.boxes.shown.size(), 1u);
    EXPECT_EQ(run.fake.boxes.shown[0].style, platform::kMbOk | platform::kMbIconError);
    EXPECT_NE(run.fake.boxes.shown[0].text.find(c.reason), std::wstring::npos) << c.name;
    EXPECT_TRUE(run.FilesLeftInTemp().empty());
  }
}

TEST(RunCases, LoaderMessages) {
  package::PackageSettings otherKey = package::BuiltInSettings();
  otherKey.containerKeyText = "another key text entirely";
  std::vector<std::uint8_t> damaged = MakeSetupFile({});
  damaged[8000 + 20] ^= 0x01;
  std::vector<std::uint8_t> damagedHead = MakeSetupFile({});
  damagedHead[100] ^= 0x01;  // the first 512 bytes lie outside the checksum

  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> file;
    std::vector<std::wstring> story;
  };
  const std::vector<Case> cases = {
      {"no package: silent", std::vector<std::uint8_t>(8000, 'M'), {}},
      {"damaged byte", damaged, {L"info:CRC32 error! File corrupted!"}},
      {"other container key", MakeSetupFile({}, otherKey), {L"info:File decryption failed!"}},
      {"setup file cannot be read", std::nullopt, {L"info:" + Plain(system::kPackageUnreadable)}},
      {"damage in the program's first bytes", damagedHead,
       {L"unpack", L"run tool", L"delete", L"info:All done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto& fake = rig.fake;
    if (c.file) fake.files.AddFile(fake.session.modulePath, *c.file);
    EXPECT_EQ(RunSetup(fake.platform), 0);
    EXPECT_EQ(Story(fake), c.story);
    rig.ExpectBoxStyles();
  }
}

// A machine to which a debugger attaches after the setup's first look.
struct DebuggerAttachingLater : fake::FakeMachine {
  using fake::FakeMachine::FakeMachine;
  bool DebuggerPresent() override { return ++looks > 1; }
  int looks = 0;
};

TEST_F(RunTest, DebuggerAtTheEndOfLoadingEndsTheRunSilently) {
  if (!DebuggerCheckBuiltIn()) GTEST_SKIP() << "built without the debugger check";
  Install({});
  DebuggerAttachingLater machine(fake.events);
  platform::Platform os{fake.registry, fake.files, fake.processes, machine, fake.session, fake.boxes, fake.windows};
  EXPECT_EQ(RunSetup(os), 0);
  EXPECT_EQ(machine.looks, 2);
  EXPECT_TRUE(fake.boxes.shown.empty());
  EXPECT_TRUE(fake.processes.launches.empty());
}

TEST_F(RunTest, DebuggerAtStartUpShowsItsMessageAndEndsWithZero) {
  if (!DebuggerCheckBuiltIn()) GTEST_SKIP() << "built without the debugger check";
  Install({});
  fake.machine.debugger = true;
  EXPECT_EQ(RunSetup(fake.platform), 0);
  EXPECT_EQ(Story(fake), std::vector<std::wstring>{L"info:" + Plain(system::kDebuggerDetected)});
}

TEST_F(RunTest, StartUpRefusesAWindowsOutsideTheNtFamily) {
  Install({});
  fake.machine.platformId = 1;
  EXPECT_EQ(RunSetup(fake.platform), 0);
  EXPECT_EQ(fake.session.applicationTitle, L"Quorvix Setup");
  EXPECT_EQ(Story(fake),
            std::vector<std::wstring>{L"info:" + Plain(system::kUnsupportedWindows1) + L"\r" + Plain(system::kUnsupportedWindows2)});
}

TEST_F(RunTest, ARunGoesOnWhenTheInstalledProgramsCannotBeRead) {
  Install({});
  MakeAdministrator();
  fake.machine.wow64 = platform::Wow64Answer::CallFailed;
  EXPECT_EQ(RunSetup(fake.platform), 0);
  EXPECT_EQ(Story(fake), (std::vector<std::wstring>{L"unpack", L"run tool", L"delete", L"info:All done"}));
}

}  // namespace
}  // namespace setup
