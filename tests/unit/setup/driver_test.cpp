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
#include "package/package_writer.h"
#include "package/settings.h"
#include "setup/debugger_check.h"
#include "setup/installer.h"
#include "setup/startup.h"
#include "system/stored_texts.h"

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

// A setup file: an 8000-byte program image, then the package with
// "tool.exe" (run, stop on failure) and, when asked, the optional "extra.exe".
std::vector<std::uint8_t> MakeSetupFile(const PackageSpec& spec,
                                        const package::PackageSettings& settings = package::BuiltInSettings()) {
  package::PackageContents contents;
  contents.header.PackMode = spec.packMode;
  contents.header.Flags = spec.flags;
  contents.header.VersionMajor = 1;
  contents.header.Title.assign("Quorvix 1");
  contents.header.OptionsCaption.assign("Options");
  contents.header.OptionsHeading.assign("Choose");
  contents.header.DoneText.assign(spec.done);
  contents.header.FailText.assign(spec.fail);
  contents.header.UpdateDoneText.assign(spec.updateDone);
  contents.header.UpdateFailText.assign(spec.updateFail);

  auto addItem = [&](const std::string& name, bool optional) {
    package::FileToPack file;
    file.entry.Name.assign(name);
    const std::string data = "program " + name + std::string(300, 'x');
    file.data.assign(data.begin(), data.end());
    contents.files.push_back(file);
    package::SetupRecord item{};
    item.FileName.assign(name);
    item.Parameters.assign("/quiet");
    item.Kind = 1;
    item.AbortOnFailure = 1;
    item.Optional = optional ? 1 : 0;
    item.DefaultChecked = 1;
    item.Caption.assign("Extras");
    contents.items.push_back(item);
  };
  addItem("tool.exe", false);
  if (spec.optionalItem) addItem("extra.exe", true);
  if (spec.picture) contents.picture = testing::MakeJpeg(40, 30);
  if (!spec.brokenPicture.empty()) contents.picture = spec.brokenPicture;
  return package::WriteSetupFile(std::vector<std::uint8_t>(8000, 'M'), contents, settings);
}

std::wstring Plain(std::wstring_view stored) { return DescrambleText(stored); }

std::wstring MessageA() {
  return Plain(kNoAdmin1) + L"\r" + Plain(kNoAdmin2) + L"\r\r" + Plain(kNoAdmin3) + L"\r" + Plain(kNoAdmin4);
}
std::wstring MessageB() {
  return Plain(kSetupCancelled1) + L"\r" + Plain(kSetupCancelled2) + L"\r\r" + Plain(kSetupCancelled3) + L"\r" +
         Plain(kSetupCancelled4);
}

// The event log retold in short words: "A", "B", "question", "info:<text>",
// "sleep", "welcome", "options", "downloads", "run <file>", "unpack",
// "delete". Other events are left out.
std::vector<std::wstring> Story(const FakePlatform& fx) {
  std::vector<std::wstring> story;
  auto add = [&](const std::wstring& word) {
    if ((word == L"unpack" || word == L"delete") && !story.empty() && story.back() == word) return;
    story.push_back(word);
  };
  const std::wstring question = Plain(kNoAdminQuestion1) + L"\r\r" + Plain(kNoAdminQuestion2);
  for (const std::wstring& e : fx.events) {
    if (e.starts_with(L"box Info: ")) {
      const std::wstring text = e.substr(10);
      add(text == MessageA() ? L"A" : text == MessageB() ? L"B" : L"info:" + text);
    } else if (e == L"box " + Plain(kNoAdminQuestionCaption) + L": " + question) {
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

// One fake machine with the helpers the cases need.
struct Rig {
  void Install(const PackageSpec& spec) { fx.files.AddFile(fx.session.modulePath, MakeSetupFile(spec)); }
  void Arguments(const std::wstring& args) { fx.session.commandLine = L"\"C:\\Downloads\\setup.exe\" " + args; }
  void MakeAdministrator() {
    fx.machine.tokenSids = std::vector<std::wstring>{L"S-1-1-0", L"S-1-5-32-544"};
  }
  void MakeWine() {
    fx.registry.CreateKey(sys::Hive::CurrentUser, L"\\SOFTWARE\\Wine");
    fx.machine.libraries[L"ntdll.dll"] = {"wine_get_version"};
  }
  // Boxes keep their kinds: information boxes, the question, the error box.
  void ExpectBoxStyles() {
    for (const fake::Box& box : fx.boxes.shown) {
      if (box.caption == L"Info") {
        EXPECT_EQ(box.style, sys::kMbOk | sys::kMbIconInformation);
      } else if (box.caption == Plain(kNoAdminQuestionCaption)) {
        EXPECT_EQ(box.style, sys::kMbYesNo | sys::kMbIconQuestion);
      }
    }
  }
  std::vector<std::wstring> FilesLeftInTemp() { return fx.files.FilesUnder(fx.files.tempPath); }
  // Folders inside the temporary folder (the private unpack folder).
  std::vector<std::wstring> FoldersLeftInTemp() {
    std::vector<std::wstring> folders;
    const std::wstring temp = fake::Lower(fx.files.tempPath);
    for (const auto& [lower, path] : fx.files.dirs_) {
      if (lower.starts_with(temp)) folders.push_back(path);
    }
    return folders;
  }

  FakePlatform fx;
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
    auto& fx = rig.fx;
    rig.Install(c.spec);
    if (!c.args.empty()) rig.Arguments(c.args);
    if (c.admin) rig.MakeAdministrator();
    if (c.wine) rig.MakeWine();
    fx.boxes.answers.assign(c.answers.begin(), c.answers.end());
    fx.windows.welcomeResult = c.welcomeConfirmed;
    if (!c.optionsConfirmed) {
      fx.windows.optionsAnswer = [](const std::vector<sys::OptionBox>&) { return std::nullopt; };
    }
    if (c.toolExit != 0) fx.processes.ExitWith(L"tool.exe", c.toolExit);

    EXPECT_EQ(RunSetup(fx.platform), 0);
    EXPECT_EQ(Story(fx), c.story);
    EXPECT_TRUE(rig.FilesLeftInTemp().empty());
    EXPECT_TRUE(rig.FoldersLeftInTemp().empty());
    rig.ExpectBoxStyles();
  }
}

TEST(RunCases, PackModeChoosesTheUnpackRoutine) {
  for (std::int32_t packMode : {1, 0, 2, -1}) {
    SCOPED_TRACE(packMode);
    Rig rig;
    auto& fx = rig.fx;
    rig.Install({.packMode = packMode});
    std::string seen;
    fx.processes.ExitWith(L"tool.exe", 0, [&] {
      for (const std::wstring& path : rig.FilesLeftInTemp()) {
        if (path.ends_with(L"tool.exe")) seen = fx.files.ReadText(path).value_or("");
      }
    });
    EXPECT_EQ(RunSetup(fx.platform), 0);
    EXPECT_EQ(seen, "program tool.exe" + std::string(300, 'x'));
  }
}

TEST_F(RunTest, SettingsAndDownloadErrorsAreIgnored) {
  Install({});
  // A recorded language makes the product values write it, and every write
  // fails; the download dialog's plug-in run then fails to write as well.
  fx.registry.SetString(sys::Hive::CurrentUser, L"\\Software\\Veltrane\\Quorvix\\Settings", L"Language", L"ENG");
  fx.registry.failWrites = true;
  fx.windows.downloadsAnswer = [](const std::vector<sys::DownloadRow>& rows) {
    return std::optional<std::vector<bool>>(std::vector<bool>(rows.size(), true));
  };

  EXPECT_EQ(RunSetup(fx.platform), 0);
  const std::vector<std::wstring> story = Story(fx);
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
  fx.files.failWriteAfter = 10;

  EXPECT_EQ(RunSetup(fx.platform), 1);
  ASSERT_FALSE(fx.boxes.shown.empty());
  const fake::Box& last = fx.boxes.shown.back();
  EXPECT_EQ(last.style, sys::kMbOk | sys::kMbIconError);
  EXPECT_EQ(last.caption, L"Quorvix Setup");
  EXPECT_NE(last.text.find(L"tool.exe"), std::wstring::npos) << last.text;
  EXPECT_EQ(fx.processes.launches.size(), 0u);
  EXPECT_EQ(fx.boxes.shown.size(), 1u);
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
    EXPECT_EQ(RunSetup(run.fx.platform), 1);
    EXPECT_TRUE(run.fx.windows.welcomes.empty());
    ASSERT_EQ(run.fx.boxes.shown.size(), 1u);
    EXPECT_EQ(run.fx.boxes.shown[0].style, sys::kMbOk | sys::kMbIconError);
    EXPECT_NE(run.fx.boxes.shown[0].text.find(c.reason), std::wstring::npos) << c.name;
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
      {"setup file cannot be read", std::nullopt, {L"info:" + Plain(kPackageUnreadable)}},
      {"damage in the program's first bytes", damagedHead,
       {L"unpack", L"run tool", L"delete", L"info:All done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto& fx = rig.fx;
    if (c.file) fx.files.AddFile(fx.session.modulePath, *c.file);
    EXPECT_EQ(RunSetup(fx.platform), 0);
    EXPECT_EQ(Story(fx), c.story);
    rig.ExpectBoxStyles();
  }
}

TEST_F(RunTest, DebuggerAtTheEndOfLoadingEndsTheRunSilently) {
  if (!DebuggerCheckBuiltIn()) GTEST_SKIP() << "built without the debugger check";
  Install({});
  TDataModule1 installer(fx.platform);
  installer.SetupFile = fx.files.OpenHeld(fx.session.modulePath);
  fx.machine.debugger = true;
  EXPECT_FALSE(installer.LoadPackage());
  EXPECT_TRUE(fx.boxes.shown.empty());
}

TEST_F(RunTest, DebuggerAtStartUpShowsItsMessageAndEndsWithZero) {
  if (!DebuggerCheckBuiltIn()) GTEST_SKIP() << "built without the debugger check";
  Install({});
  fx.machine.debugger = true;
  EXPECT_EQ(RunSetup(fx.platform), 0);
  EXPECT_EQ(Story(fx), std::vector<std::wstring>{L"info:" + Plain(kDebuggerDetected)});
}

TEST_F(RunTest, StartUpRefusesAWindowsOutsideTheNtFamily) {
  Install({});
  fx.machine.platformId = 1;
  EXPECT_EQ(RunSetup(fx.platform), 0);
  EXPECT_EQ(fx.session.applicationTitle, L"Quorvix Setup");
  EXPECT_EQ(Story(fx),
            std::vector<std::wstring>{L"info:" + Plain(kUnsupportedWindows1) + L"\r" + Plain(kUnsupportedWindows2)});
}

TEST_F(RunTest, InstallerObjectStartsCleared) {
  TDataModule1 installer(fx.platform);
  EXPECT_FALSE(installer.SkipAdminCheck());
  EXPECT_FALSE(installer.UpdateMode());
  EXPECT_FALSE(installer.PictureStream);
  EXPECT_EQ(installer.HeaderFlags(), 0u);
  EXPECT_NE(installer.InstalledPrograms, nullptr);
}

}  // namespace
}  // namespace setup
