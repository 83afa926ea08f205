// The two ways a run talks to the user (see conversation.h).
#include "setup/conversation.h"

#include "setup/show_info.h"
#include "ui/unpack_progress_window.h"
#include "ui/welcome_screen.h"

namespace setup {
namespace {

constexpr std::uint32_t kOneSecond = 1000;

class Windows final : public Conversation {
 public:
  Windows(platform::Platform& os, platform::StepLog& log) : os_(os), log_(log) {}

  void ShowInfo(const std::wstring& text) override {
    log_.Write(L"Message shown: " + platform::Quoted(text));
    setup::ShowInfo(os_, text);
  }
  void ShowError(const std::wstring& text, const std::wstring& caption) override {
    log_.Write(L"Error box shown: " + platform::Quoted(text));
    os_.boxes.Show(text, caption, platform::kMbOk | platform::kMbIconError);
  }
  bool AskToGoOn(const GoOnQuestion& question) override {
    ShowInfo(question.warning);
    os_.session.Sleep(kOneSecond);
    log_.Write(L"Question shown: " + platform::Quoted(question.question));
    const int answer = os_.boxes.Show(question.question, question.caption, platform::kMbYesNo | platform::kMbIconQuestion);
    log_.Write(answer == platform::kIdYes ? L"Answered Yes" : L"Answered No");
    if (answer == platform::kIdYes) return true;
    os_.session.Sleep(kOneSecond);
    ShowInfo(question.cancelled);
    return false;
  }
  std::optional<bool> ShowWelcome(const std::optional<std::vector<std::uint8_t>>& picture,
                                  const package::PackageHeader& header) override {
    return ui::ShowWelcomeScreen(os_, picture, header);
  }
  std::optional<ui::ItemSelection> ChooseItems(const std::vector<package::SetupRecord>& items,
                                               const package::PackageHeader& header) override {
    std::optional<ui::ItemSelection> chosen = ui::ShowInstallOptions(os_, items, header);
    log_.Write(chosen ? L"Install options confirmed" : L"Install options cancelled");
    return chosen;
  }
  void Unpack(const std::vector<package::TFilesEntry>& files, const std::wstring& title, bool updateMode,
              const std::function<void(install::UnpackProgress&)>& unpack) override {
    ui::UnpackWithProgress(os_, files, title, updateMode, unpack);
  }
  void OfferDownloads(const ui::DownloadContext& run) override { ui::ShowDownloadDialog(run); }
  int ExitCodeFor(RunEnd end) const override { return ExitCode(end, false); }

 private:
  platform::Platform& os_;
  platform::StepLog& log_;
};

class Quiet final : public Conversation {
 public:
  explicit Quiet(platform::StepLog& log) : log_(log) {}

  void ShowInfo(const std::wstring& text) override { log_.Write(L"Message suppressed (quiet mode): " + platform::Quoted(text)); }
  void ShowError(const std::wstring& text, const std::wstring&) override {
    log_.Write(L"Error box suppressed (quiet mode): " + platform::Quoted(text));
  }
  bool AskToGoOn(const GoOnQuestion& question) override {
    log_.Write(L"Question suppressed (quiet mode), answered No: " + platform::Quoted(question.question));
    return false;
  }
  std::optional<bool> ShowWelcome(const std::optional<std::vector<std::uint8_t>>&,
                                  const package::PackageHeader&) override {
    return std::nullopt;
  }
  std::optional<ui::ItemSelection> ChooseItems(const std::vector<package::SetupRecord>& items,
                                               const package::PackageHeader&) override {
    const ui::ItemSelection defaults = ui::DefaultSelection(items);
    log_.Write(L"Optional items take their default choice (quiet mode)");
    return defaults;
  }
  void Unpack(const std::vector<package::TFilesEntry>&, const std::wstring&, bool,
              const std::function<void(install::UnpackProgress&)>& unpack) override {
    ui::UnpackWithoutProgress(unpack);
  }
  void OfferDownloads(const ui::DownloadContext&) override { log_.Write(L"Download offer skipped (quiet mode)"); }
  int ExitCodeFor(RunEnd end) const override { return ExitCode(end, true); }

 private:
  platform::StepLog& log_;
};

}  // namespace

std::unique_ptr<Conversation> WindowConversation(platform::Platform& os, platform::StepLog& log) {
  return std::make_unique<Windows>(os, log);
}

std::unique_ptr<Conversation> QuietConversation(platform::StepLog& log) { return std::make_unique<Quiet>(log); }

}  // namespace setup
