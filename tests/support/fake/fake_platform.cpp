// The fake processes, machine facts, session, message boxes and windows,
// and the platform that bundles all fakes.
#include "fake/fake_platform.h"

#include <stdexcept>
#include <chrono>
#include <thread>

#include "package/windows1252.h"

namespace setup::fake {

std::wstring Lower(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

// ------------------------------------------------------------- processes

platform::ProcessOutcome FakeProcesses::StartAndWait(const std::wstring& application, const std::wstring& commandLine,
                                                std::uint16_t showWindow) {
  if (plan != nullptr && plan->Next(L"StartAndWait " + commandLine)) {
    events_.push_back(L"cannot start " + commandLine);
    return {false, std::nullopt};
  }
  launches.push_back({application, commandLine, showWindow});
  if (onStart) onStart(launches.back());
  for (const auto& rule : rules) {
    if (commandLine.find(rule.match) == std::wstring::npos) continue;
    if (!rule.outcome.started) {
      events_.push_back(L"cannot start " + commandLine);
      return rule.outcome;
    }
    events_.push_back(L"run " + commandLine);
    if (rule.effect) rule.effect();
    return rule.outcome;
  }
  events_.push_back(L"run " + commandLine);
  return {true, 0u};
}

void FakeProcesses::ExitWith(const std::wstring& match, std::uint32_t code, std::function<void()> effect) {
  rules.push_back({match, {true, code}, std::move(effect)});
}

void FakeProcesses::FailToStart(const std::wstring& match) { rules.push_back({match, {false, std::nullopt}, {}}); }

// --------------------------------------------------------------- machine

platform::OsVersion FakeMachine::Version() {
  if (!version) throw std::runtime_error("GetVersionExW failed");
  return *version;
}

std::optional<bool> FakeMachine::LibraryExportsAny(const std::wstring& library,
                                                   const std::vector<std::string>& entryPoints) {
  libraryLoads.push_back(library);
  events_.push_back(L"load library " + library);
  auto it = libraries.find(Lower(library));
  if (it == libraries.end()) return std::nullopt;
  for (const auto& name : entryPoints) {
    if (it->second.count(name)) return true;
  }
  return false;
}

std::uint64_t FakeMachine::RandomNumber() {
  if (!randomNumbers.empty()) {
    auto n = randomNumbers.front();
    randomNumbers.pop_front();
    return n;
  }
  return randomCounter++;
}

// --------------------------------------------------------------- session

std::wstring FakeSession::UpperCase(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out) {
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
      c = static_cast<wchar_t>(c - 0x20);
    } else if (c == 0xFF) {
      c = static_cast<wchar_t>(0x178);
    }
  }
  return out;
}

void FakeSession::Sleep(std::uint32_t milliseconds) {
  sleeps.push_back(milliseconds);
  events_.push_back(L"sleep " + std::to_wstring(milliseconds));
}

std::wstring FakeSession::AnsiToWide(std::string_view text) {
  std::wstring out;
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    out += static_cast<wchar_t>(package::Windows1252CodePoint(b));
  }
  return out;
}

void FakeSession::SetApplicationTitle(const std::wstring& title) {
  applicationTitle = title;
  events_.push_back(L"title " + title);
}

// --------------------------------------------------------- message boxes

int FakeMessageBoxes::Show(const std::wstring& text, const std::wstring& caption, std::uint32_t style) {
  shown.push_back({text, caption, style});
  events_.push_back(L"box " + caption + L": " + text);
  if (!answers.empty()) {
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return (style & 0xF) == platform::kMbYesNo ? 7 : 1;
}

// --------------------------------------------------------------- windows

bool FakeWindows::ShowWelcome(const platform::WelcomeScreen& screen) {
  events_.push_back(L"window welcome");
  welcomes.push_back({screen.picture.width, screen.picture.height, screen.title, screen.versionLine,
                      screen.showWineGlass, screen.confirmName, screen.cancelName});
  return welcomeResult;
}

std::optional<std::vector<bool>> FakeWindows::ShowInstallOptions(const std::wstring& caption,
                                                                 const std::wstring& heading,
                                                                 const std::vector<platform::OptionBox>& boxes) {
  events_.push_back(L"window options");
  options.push_back({caption, heading, boxes});
  if (optionsAnswer) return optionsAnswer(boxes);
  std::vector<bool> states;
  for (const auto& box : boxes) states.push_back(box.checked);
  return states;
}

std::optional<std::vector<bool>> FakeWindows::ShowDownloads(const platform::DownloadDialogTexts& texts,
                                                            const std::vector<platform::DownloadRow>& rows) {
  events_.push_back(L"window downloads");
  downloads.push_back({texts, rows});
  if (downloadsAnswer) return downloadsAnswer(rows);
  return std::nullopt;
}

namespace {

class FakeProgressWindow final : public platform::ProgressWindow {
 public:
  FakeProgressWindow(FakeWindows::Progress& progress, EventLog& events) : progress_(progress), events_(events) {}
  ~FakeProgressWindow() override {
    progress_.open = false;
    events_.push_back(L"window progress closed");
  }
  void Update(int permille, const std::wstring& fileName) override {
    progress_.updates.emplace_back(permille, fileName);
    ++progress_.updateCount;
  }

 private:
  FakeWindows::Progress& progress_;
  EventLog& events_;
};

}  // namespace

std::unique_ptr<platform::ProgressWindow> FakeWindows::OpenProgress(const std::wstring& title) {
  progress.title = title;
  progress.openedAt = clock_;
  progress.open = true;
  return std::make_unique<FakeProgressWindow>(progress, events_);
}

void FakeWindows::ProcessMessages(std::uint32_t) {
  ++messageRounds;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// -------------------------------------------------------------- platform

FakePlatform::FakePlatform() {
  files.plan = &plan;
  registry.plan = &plan;
  processes.plan = &plan;
  files.specialFolders = {
      {0x23, L"C:\\ProgramData"},
      {0x1A, L"C:\\Users\\tester\\AppData\\Roaming"},
      {0x24, L"C:\\Windows"},
      {0x25, L"C:\\Windows\\system32"},
      {0x26, L"C:\\Program Files"},
  };
  for (const auto& folder : files.specialFolders) files.AddDirectory(folder.second);
  files.AddDirectory(L"C:\\Windows\\Temp");
  files.AddDirectory(files.tempPath);
  files.AddDirectory(L"C:\\Downloads");
}

void FakePlatform::SetWow64(bool on) {
  machine.wow64 = on ? platform::Wow64Answer::Yes : platform::Wow64Answer::No;
  registry.wow64 = on;
}

}  // namespace setup::fake
