// Start-up: from setting the application title to the exit code, with the
// last-resort handler for errors that no step catches. The command line is
// read here, first and once, and the run's way of talking to the user
// (setup/conversation.h) is chosen from it, because it governs every
// message of the run, start-up's own included; the installer object gets
// both.
#include "setup/startup.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "install/folders.h"
#include "platform/wide_text.h"
#include "setup/command_line.h"
#include "setup/conversation.h"
#include "setup/exit_codes.h"
#include "setup/installer.h"
#include "setup/setup_log.h"
#include "system/stored_texts.h"

namespace setup {
namespace {

constexpr std::uint32_t kPlatformWin32Nt = 2;  // VER_PLATFORM_WIN32_NT

// The setup's log lies beside Windows Installer's log; its folder is made
// when missing, and a folder that is not safe to write into gets no log.
// Whatever fails leaves the log closed.
void OpenSetupLog(platform::Platform& os, TDataModule1& installer, SetupLog& log) {
  try {
    const std::wstring folder = install::ProductDataFolder(os.files);
    if (folder.empty() || !installer.PrepareDataFolder(folder)) return;
    log.Open(folder + L"\\setup.log");
  } catch (const std::exception&) {
  }
}

// The run's way of talking to the user, as the switches ask for it: the
// one place that reads the quiet switch.
std::unique_ptr<Conversation> ConversationFor(const Switches& switches, platform::Platform& os, platform::StepLog& log) {
  return switches.Quiet ? QuietConversation(log) : WindowConversation(os, log);
}

// Everything from the title to the end of the run; errors pass through.
RunEnd Run(platform::Platform& os, SetupLog& log, Conversation& talk, const Switches& switches) {
  // The setup's own file is opened before anything else and held until the
  // run ends, so that a file renamed and replaced while the setup runs is
  // never read as its package. The path was the file's when the program
  // started; since then another file may have taken its place, so the file
  // held must be the one the program's image was loaded from, as the
  // system tells through the image itself. Without it the package cannot
  // be loaded.
  std::unique_ptr<platform::HeldFile> setupFile;
  std::string openError;
  try {
    setupFile = os.files.OpenHeld(os.session.ModulePath());
    const std::optional<platform::FileIdentity> held = setupFile->Identity();
    const std::optional<platform::FileIdentity> image = os.files.RunningImageIdentity();
    if (!held || !image) {
      setupFile.reset();
      openError = "it cannot be told whether the file at the program's path is the one it was started from";
    } else if (*held != *image) {
      setupFile.reset();
      openError = "the file at the program's path is not the one it was started from";
    }
  } catch (const std::exception& error) {
    setupFile.reset();
    openError = error.what();
  }
  os.session.SetApplicationTitle(system::DescrambleText(system::kApplicationTitle));

  // The installer object gets everything start-up found out: the
  // switches, the held setup file and the user's temporary folder.
  auto installer = std::make_unique<TDataModule1>(os, log, talk, switches, std::move(setupFile),
                                                  install::GetTempFolder(os.files));
  if (switches.Log) {
    OpenSetupLog(os, *installer, log);
    log.Write(L"Setup started; switches: " + DescribeSwitches(switches));
    if (!openError.empty()) log.Write(L"The setup file is not read: " + platform::Utf8ToWide(openError));
  }

  // The help switch lists the switches and ends the run before anything
  // of the package is read.
  if (switches.Help) {
    talk.ShowInfo(HelpText());
    return RunEnd::HelpShown;
  }

  if (os.machine.PlatformId() != kPlatformWin32Nt) {
    installer.reset();
    talk.ShowInfo(system::DescrambleText(system::kUnsupportedWindows1) + L'\r' + system::DescrambleText(system::kUnsupportedWindows2));
    return RunEnd::Refused;
  }

  installer->RunInstallation();
  return installer->Result();
}

}  // namespace

int RunSetup(platform::Platform& os) {
  SetupLog log(os);
  RunEnd end = RunEnd::Error;
  // Windows and boxes until the switches say otherwise: a command line that
  // cannot be read is reported in the error box.
  std::unique_ptr<Conversation> talk = WindowConversation(os, log);
  std::wstring message;
  try {
    const Switches switches = ReadSwitches(os.session);
    talk = ConversationFor(switches, os, log);
    end = Run(os, log, *talk, switches);
  } catch (const std::exception& error) {
    message = platform::Utf8ToWide(error.what());
  } catch (...) {
    message = L"An unexpected error ended the setup.";
  }
  if (end == RunEnd::Error) {
    // The last-resort error box; a quiet run reports by the exit code alone.
    talk->ShowError(message, system::DescrambleText(system::kApplicationTitle));
  }
  const int code = talk->ExitCodeFor(end);
  log.Write(L"Result: " + std::wstring(Describe(end)) + L"; exit code " + std::to_wstring(code));
  return code;
}

}  // namespace setup
