// The installer object: the one long-lived object of a run. It owns the
// package as loaded, the tables, the unpack folder, the user's choices and
// the run's outcome; its routines are the steps of the installation, which
// the driver (setup/driver.cpp) runs in order. Each routine is a short
// method (in setup/) that hands the values it needs to a function of its
// topic folder (install/, system/, ui/, package/) and keeps what that
// returns: the folders below never see this object. All of them reach the
// operating system through the platform, talk to the user through the
// run's Conversation and write into the run's log.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "install/install_context.h"
#include "install/private_temp_folder.h"
#include "install/unpack.h"
#include "package/records.h"
#include "platform/platform.h"
#include "platform/step_log.h"
#include "setup/command_line.h"
#include "setup/conversation.h"
#include "setup/exit_codes.h"

namespace setup {

class TDataModule1 {
 public:
  // Creates the installer object for a run started with `switches`: the
  // setup file held since start-up (absent when it could not be opened or
  // was not the file the program was started from) and the user's
  // temporary folder (with its backslash; empty when unknown) as start-up
  // found them; the installed programs are read here, their errors
  // ignored. Its steps write into `log` and talk through `talk`, which
  // outlive it (start-up logs the end).
  TDataModule1(platform::Platform& platform, platform::StepLog& log, Conversation& talk, Switches switches,
               std::unique_ptr<platform::HeldFile> setupFile, std::wstring userTempFolder);
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // Makes `folder` below the common application-data folder ready to write
  // into (install/data_folders.h), remembering the levels this run made;
  // false, logged, when a level is refused. Start-up uses it for the log's folder.
  bool PrepareDataFolder(const std::wstring& folder);

  // The whole installation after start-up (setup/driver.cpp).
  void RunInstallation();

  // How the run ended; set by RunInstallation.
  RunEnd Result() const { return result_; }

 private:
  // Deletes what the run unpacked when an error leaves the driver (driver.cpp).
  class CleanUpOnError;

  // ---- derived from the state
  // Where the package's files are unpacked, with its backslash: the private
  // folder while it exists, else the user's temporary folder.
  std::wstring TempFolder() const;
  // The package header's flags (package::kAdminCheckFlag).
  std::uint32_t HeaderFlags() const { return PackageHeader.Flags; }
  // An update run (/UPDATE): no welcome screen, the update texts at the end.
  bool UpdateMode() const { return Switches.Update; }
  // No administrator test asked for by the switches (/NOADMIN, /UPDATE);
  // the driver adds a run under Wine and the user's Yes.
  bool SkipAdminCheck() const { return Switches.NoAdmin || Switches.Update; }
  // The platform and the log, for the install/ routines.
  install::InstallContext Context() { return {os_, log_}; }

  // ---- messages (setup/installer.cpp)
  // The one information box, as the run's conversation shows it (in a
  // quiet run only the log tells).
  void ShowInfo(const std::wstring& text);
  // Writes one line into the setup's log.
  void LogStep(std::wstring_view text) { log_.Write(text); }
  // The check for an attached debugger (setup/debugger_check.h), made as
  // the installation starts and once more when the package is loaded: when
  // it fires the run ends refused, told to the user the first time and
  // only logged the second. True when it fired.
  bool RefusedForDebugger(bool tellUser);

  // ---- package loading (setup/load_package.cpp)
  // Reads the held setup file, verifies and decodes the package into the
  // fields. Shows its own messages; never raises. On false, Result tells why.
  bool LoadPackage();

  // ---- folders (setup/installer_folders.cpp)
  // Makes this run's private folder (install/private_temp_folder.h), which
  // then becomes TempFolder; false (nothing to unpack into) when a run with
  // administrator rights finds it is not the folder it made. Raises when
  // no folder can be made.
  bool CreatePrivateTempFolder();
  // Releases the private folder, removes it when it is empty; TempFolder is
  // the user's temporary folder again.
  void RemovePrivateTempFolder();
  // Notes for the closing message that `file` could not be written, with
  // the system's reason from `error`.
  void NoteFailedWrite(const platform::FileError& error, const std::wstring& file);

  // ---- unpacking (setup/installer_unpack.cpp; install/unpack.h)
  // Write every file of FileTable into TempFolder; `progress` hears of
  // each file started and each chunk written.
  void UnpackStoredFiles(install::UnpackProgress& progress);
  void UnpackPackedFiles(install::UnpackProgress& progress);
  // Releases and deletes the unpacked files; one that cannot be deleted stays.
  void DeleteUnpackedFiles();
  // Runs `unpack` with the progress window where the run shows one
  // (ui/unpack_progress_window.h); what `unpack` raises is raised here.
  void UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack);

  // ---- setup items (setup/installer_items.cpp; install/setup_items.h)
  // Runs the items in order; false when an item's failure stopped the run.
  // Sets RestartNeeded when Windows Installer asks for a restart, and
  // FailureDetail when the disk filled.
  bool RunSetupItems();

  // ---- machine facts and product values (setup/installer_system.cpp)
  // True when the process's token lists the Administrators group.
  bool IsAdministrator();
  // Records the application's values under the product key.
  void WriteProductValues();

  // ---- windows (setup/installer_windows.cpp)
  // The welcome screen, when the run shows one: whether it was confirmed.
  std::optional<bool> ShowWelcomeScreen();
  // The number of optional setup items.
  int CountOptionalItems();
  // The Install Options dialog, as the run's conversation asks it (a quiet
  // run takes the defaults), logged; sets SelectedItems from it. False
  // (nothing selected) when not confirmed.
  bool ShowInstallOptions();
  // Offers the missing companion tools, as the run's conversation does.
  void ShowDownloadDialog();

  // ---- the run's state
  platform::Platform& os_;  // every routine reaches the operating system through it
  platform::StepLog& log_;
  Conversation& talk_;
  // The command-line switches, read once by start-up.
  const setup::Switches Switches;
  // The setup file, opened once at start-up and held for the whole run, so
  // that it cannot be replaced under the running setup; every read of the
  // package goes through it, in bounded pieces, so that nothing of it is
  // held in memory whole. Absent when it could not be opened or was not the
  // file the program was started from.
  const std::unique_ptr<platform::HeldFile> SetupFile;
  // The user's temporary folder, with its backslash (start-up).
  const std::wstring UserTempFolder;
  // The names of the programs installed on the machine
  // (system/installer_list.h), asked whether companion tools are present;
  // empty when they could not be read.
  std::vector<std::wstring> InstalledPrograms;
  // The package's welcome picture (JPEG bytes); absent when it carries none.
  std::optional<std::vector<std::uint8_t>> PictureStream;
  // The package's setup items, in the package's order (LoadPackage).
  std::vector<package::SetupRecord> SetupItems;
  // The package's header block: its texts, version, flags and pack mode.
  package::PackageHeader PackageHeader{};
  // The package's files, in the package's order (LoadPackage).
  std::vector<package::TFilesEntry> FileTable;
  // Which optional setup items run, by position in SetupItems (the Install
  // Options dialog's answer, or the defaults in a quiet run).
  ui::ItemSelection SelectedItems{};
  // A Windows Installer item asked for a restart.
  bool RestartNeeded = false;
  // How the run ended; set by the driver (and by LoadPackage on failure).
  RunEnd result_ = RunEnd::Abandoned;
  // What stopped the installation, shown after the failure text: the file
  // that could not be written and why, when the disk filled; else empty.
  std::wstring FailureDetail;
  // Folders this run created below the common application-data folder (lower case).
  std::set<std::wstring> CreatedDataFolders;
  // The unpacked files held open, by lower-case path.
  install::HeldFiles HeldUnpackedFiles;
  // The private folder while it exists.
  install::PrivateFolder privateFolder_;
};

}  // namespace setup
