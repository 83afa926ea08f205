// The run's way of talking to the user, chosen once at start-up from the
// switches: with windows and message boxes, or quiet, where the log and
// default answers stand in (optional items take their default state, every
// question is answered No, no window or box shows, and the exit code tells
// how the run ended). The driver and the routines talk through this seam
// alone and hold no branch on the mode.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/unpack_progress.h"
#include "package/records.h"
#include "platform/platform.h"
#include "platform/step_log.h"
#include "setup/exit_codes.h"
#include "system/info_channel.h"
#include "ui/download_dialog.h"
#include "ui/install_options.h"

namespace setup {

// A question asked before the run goes on against the package's wish.
struct GoOnQuestion {
  std::wstring warning;    // what is wrong, told first
  std::wstring question;   // the Yes/No question
  std::wstring caption;    // the question box's caption
  std::wstring cancelled;  // told after No
};

// Every exchange of a run with the user; each one is logged.
class Conversation : public system::InfoChannel {
 public:
  // ShowInfo (InfoChannel): the one information box.
  // The last-resort error box, with `caption`.
  virtual void ShowError(const std::wstring& text, const std::wstring& caption) = 0;
  // Tells the warning, asks the question and, on No, tells that the run
  // is cancelled; true on Yes.
  virtual bool AskToGoOn(const GoOnQuestion& question) = 0;
  // The welcome screen for the package's picture and header: whether it was
  // confirmed; nothing when the run shows none.
  virtual std::optional<bool> ShowWelcome(const std::optional<std::vector<std::uint8_t>>& picture,
                                          const package::PackageHeader& header) = 0;
  // Which optional items run: the Install Options dialog's ticks or the
  // items' defaults; nothing when the choice was cancelled.
  virtual std::optional<ui::ItemSelection> ChooseItems(const std::vector<package::SetupRecord>& items,
                                                       const package::PackageHeader& header) = 0;
  // Runs `unpack` over `files`, with the progress window (titled `title`)
  // where the run shows one; what `unpack` raises is raised here.
  virtual void Unpack(const std::vector<package::TFilesEntry>& files, const std::wstring& title, bool updateMode,
                      const std::function<void(install::UnpackProgress&)>& unpack) = 0;
  // The optional downloads, offered after a successful installation.
  virtual void OfferDownloads(const ui::DownloadContext& run) = 0;
  // The process exit code for a run that ended so.
  virtual int ExitCodeFor(RunEnd end) const = 0;
};

// With windows and message boxes on `os`, logged into `log`.
std::unique_ptr<Conversation> WindowConversation(platform::Platform& os, platform::StepLog& log);
// Quiet: only the log.
std::unique_ptr<Conversation> QuietConversation(platform::StepLog& log);

}  // namespace setup
