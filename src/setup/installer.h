// The installer object: the one long-lived object of a run. It owns the
// package as loaded, the tables, the unpack folder, the user's choices and
// the run's outcome; its routines are the steps of the installation. Each
// routine is a short method (in setup/) that hands the values it needs to a
// function of its topic folder (install/, system/, ui/, package/) and
// stores what that returns: the folders below never see this object. All
// of them reach the operating system through `os`, talk to the user through
// the run's Conversation and write into the run's log.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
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
#include "setup/command_line.h"
#include "setup/conversation.h"
#include "setup/exit_codes.h"
#include "setup/setup_log.h"
#include "system/installer_list.h"

namespace setup {

class TDataModule1 {
 public:
  // Creates the installer object (DataModuleCreate): the installed-programs
  // list created and filled, its errors ignored. Its steps write into `log`
  // and talk through `talk`, which outlive it (start-up logs the end).
  TDataModule1(platform::Platform& platform, SetupLog& log, Conversation& talk);
  // As above, talking with windows and boxes.
  TDataModule1(platform::Platform& platform, SetupLog& log);
  // As above, with a closed log of its own.
  explicit TDataModule1(platform::Platform& platform);
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // ---- the run's state
  // The package's welcome picture (JPEG bytes); absent when it carries none.
  std::optional<std::vector<std::uint8_t>> PictureStream;
  // The names of the programs installed on the machine
  // (system/installer_list.h), asked whether companion tools are present;
  // empty when they could not be read.
  std::vector<std::wstring> InstalledPrograms;
  // The package's setup items, in the package's order (LoadPackage).
  std::vector<package::SetupRecord> SetupItems;
  // The package's header block: its texts, version, flags and pack mode.
  package::PackageHeader PackageHeader{};
  // The package's files, in the package's order (LoadPackage).
  std::vector<package::TFilesEntry> FileTable;
  // Which optional setup items run, by position in SetupItems (the Install
  // Options dialog's answer, or the defaults in a quiet run).
  ui::ItemSelection SelectedItems{};
  // The setup file, opened once at start-up and held for the whole run, so
  // that it cannot be replaced under the running setup; every read of the
  // package goes through it, in bounded pieces, so that nothing of it is
  // held in memory whole. Absent when it could not be opened or was not the
  // file the program was started from.
  std::unique_ptr<platform::HeldFile> SetupFile;
  // The user's temporary folder, with its backslash (start-up).
  std::wstring UserTempFolder;
  // The command-line switches, read once by start-up.
  setup::Switches Switches;
  // A Windows Installer item asked for a restart.
  bool RestartNeeded = false;
  // How the run ended; set by the driver (and by LoadPackage on failure).
  RunEnd Result = RunEnd::Abandoned;
  // What stopped the installation, shown after the failure text: the file
  // that could not be written and why, when the disk filled; else empty.
  std::wstring FailureDetail;
  // Folders this run created below the common application-data folder (lower case).
  std::set<std::wstring> CreatedDataFolders;
  // The unpacked files held open, by lower-case path.
  install::HeldFiles HeldUnpackedFiles;

  // ---- derived from the state above
  // Where the package's files are unpacked, with its backslash: the private
  // folder while it exists, else the user's temporary folder.
  std::wstring TempFolder() const;
  // The private folder made by this run, without a trailing backslash;
  // empty when there is none.
  const std::wstring& PrivateFolder() const { return privateFolder_.path; }
  // The package header's flags (package::kAdminCheckFlag).
  std::uint32_t HeaderFlags() const { return PackageHeader.Flags; }
  // An update run (/UPDATE): no welcome screen, the update texts at the end.
  bool UpdateMode() const { return Switches.Update; }
  // No administrator test asked for by the switches (/NOADMIN, /UPDATE);
  // the driver adds a run under Wine and the user's Yes.
  bool SkipAdminCheck() const { return Switches.NoAdmin || Switches.Update; }

  // The platform seam: every routine reaches the operating system through it.
  platform::Platform& os;

  // ---- messages (setup/installer.cpp)
  // The one information box, as the run's conversation shows it (in a
  // quiet run only the log tells).
  void ShowInfo(const std::wstring& text);
  // Writes one line into the setup's log.
  void LogStep(std::wstring_view text) { log_->Write(text); }
  // Logs a registry value the setup wrote.
  void LogValueWritten(platform::Hive hive, const std::wstring& key, const std::wstring& name, const std::wstring& value);

  // ---- driver (setup/driver.cpp)
  // The whole installation after start-up, steps 1 to 12.
  void RunInstallation();

  // ---- package loading (setup/load_package.cpp)
  // Reads the held setup file, verifies and decodes the package into the fields.
  // Shows its own messages; never raises. On false, Result tells why.
  bool LoadPackage();

  // ---- folders (setup/installer_folders.cpp; install/folders.h,
  // install/private_temp_folder.h, install/data_folders.h, install/disk_full.h)
  // The user's temporary folder with a trailing backslash; empty when unknown.
  std::wstring GetTempFolder();
  // The well-known folder `csidl` (install/shell_folders.h); empty when unknown.
  std::wstring GetSpecialFolder(int csidl);
  // The common application-data folder; empty when unknown.
  std::wstring GetCommonAppDataFolder();
  // [COMMONAPPDATAFOLDER]\Veltrane\Quorvix; empty when that folder is unknown.
  std::wstring ProductDataFolder();
  // `text` with its folder placeholders replaced by their folders.
  std::wstring ExpandFolderPlaceholders(const std::wstring& text);
  // Makes this run's private folder (install/private_temp_folder.h), which
  // then becomes TempFolder; false (nothing to unpack into) when a run with
  // administrator rights finds it is not the folder it made. Raises when
  // no folder can be made.
  bool CreatePrivateTempFolder();
  // Releases the private folder, removes it when it is empty; TempFolder is
  // the user's temporary folder again.
  void RemovePrivateTempFolder();
  // True when the package's programs can start from a private folder in `parent`.
  bool FitsForPrograms(const std::wstring& parent);
  // Removes the private folders earlier runs left in `parent` that nobody holds.
  void RemoveStalePrivateFolders(const std::wstring& parent);
  // Makes `folder` ready to write into; false, logged, when a level is refused.
  bool PrepareDataFolder(const std::wstring& folder);
  // The folder below which PrepareDataFolder checks the levels of `target`.
  std::wstring TrustedBaseOf(const std::wstring& target);
  // Notes for the closing message that `file` could not be written, with
  // the system's reason from `error`.
  void NoteFailedWrite(const platform::FileError& error, const std::wstring& file);

  // ---- unpacking (setup/installer_unpack.cpp; install/unpack.h)
  // Write every file of FileTable into TempFolder; `progress`, when given,
  // hears of each file started and each chunk written.
  void UnpackStoredFiles(install::UnpackProgress* progress = nullptr);
  void UnpackPackedFiles(install::UnpackProgress* progress = nullptr);
  // Releases and deletes the unpacked files; one that cannot be deleted stays.
  void DeleteUnpackedFiles();
  // Creates the file an entry is unpacked to, anew and empty.
  std::unique_ptr<platform::OutputFile> CreateUnpackedFile(const std::wstring& path);
  // Holds the file just written open for reading; raises when it changed.
  void HoldUnpackedFile(const std::wstring& path, const platform::FileIdentity& written);
  // Runs `unpack` with the progress window where the run shows one
  // (ui/unpack_progress_window.h); what `unpack` raises is raised here.
  void UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack);

  // ---- setup items (setup/installer_items.cpp; install/setup_items.h,
  // install/launchable_path.h)
  // `path`, or its short form when it is too long to start a program from.
  std::wstring LaunchablePath(const std::wstring& path, const std::wstring& label, std::size_t reserve = 0);
  // Runs the items in order; false when an item's failure stopped the run.
  // Sets RestartNeeded when Windows Installer asks for a restart, and
  // FailureDetail when the disk filled.
  bool RunSetupItems();

  // ---- registry, machine facts, programs, companions
  // (setup/installer_system.cpp; system/registry_values.h,
  // system/machine_facts.h, system/product_values.h,
  // system/process_runner.h, system/companions.h)
  // A string or integer value as text; empty when missing or of another type.
  std::wstring ReadRegValue(platform::Hive hive, const std::wstring& key, const std::wstring& name);
  // True when the key opens for reading and has the value.
  bool RegValueExists(platform::Hive hive, const std::wstring& key, const std::wstring& name);
  // Writes and logs a string value under the current user's `key`.
  bool WriteUserString(const std::wstring& key, const std::wstring& name, const std::wstring& text);
  // True for a 32-bit process on 64-bit Windows; raises when Windows cannot tell.
  bool IsWow64();
  // True when the process's token lists the Administrators group.
  bool IsAdministrator();
  // The user's language of the application ("ENG", ...); empty when unset.
  std::wstring ReadUserLanguage();
  // The application's recorded install folder; empty when unset.
  std::wstring ReadInstallDir();
  // The product key path for the current IsWow64 answer.
  std::wstring ProductKeyPath();
  // Records the application's values under the product key.
  void WriteProductValues();
  // Starts a program, waits and returns its exit code; 1 when it could not start.
  std::uint32_t RunAndWait(const std::wstring& command, const std::wstring& parameters,
                           std::uint16_t showWindow, const std::wstring& application = {});
  // The Haali splitter: its keys, its folder and its two files.
  bool HaaliSplitterInstalled();
  // The user asked for no splitter install.
  bool HaaliInstallSuppressed();
  // The splitter's recorded folder; empty when unset.
  std::wstring ReadHaaliInstallDir();
  // Records the splitter's folder under the product key.
  void StoreHaaliInstallDir(const std::wstring& folder);
  // The LAV filters, as the installed-programs list names them.
  bool LavFiltersInstalled();
  // tsMuxeR.exe in the folder the application recorded for it.
  bool TsMuxerInstalled();
  // MKVToolnix in its recorded folder, else in the installed-programs list.
  bool MkvToolnixInstalled();
  // The FreeSat/Freeview EPG tables in the install folder.
  bool FreeSatTablesPresent();

  // ---- windows (setup/installer_windows.cpp; ui/welcome_screen.h,
  // ui/install_options.h, ui/download_dialog.h)
  // Shows the welcome screen; true when confirmed.
  bool ShowWelcomeScreen();
  // The number of optional setup items.
  int CountOptionalItems();
  // Shows the Install Options dialog and sets SelectedItems from it; false
  // (nothing selected) when not confirmed.
  bool ShowInstallOptions();
  // Every optional item as its DefaultChecked says, into SelectedItems.
  void SelectDefaultItems();
  // True when Windows reports a connection that is not offline.
  bool IsOnline();
  // Offers the missing companion tools and runs the plug-in tool for the ticked ones.
  void ShowDownloadDialog();
  // Runs the plug-in setup tool with `toolLine` and records its values.
  bool RunPluginSetup(const std::wstring& toolLine);

 private:
  // DataModuleCreate's work, shared by the constructors.
  void Create();
  // The platform and the log, for the install/ routines.
  install::InstallContext Context() { return {os, *log_}; }
  // What the download offer works with.
  ui::DownloadContext Downloads();

  std::unique_ptr<SetupLog> ownLog_;        // only when no log was handed in
  StepLog* log_;
  std::unique_ptr<Conversation> ownTalk_;   // only when no conversation was handed in
  Conversation* talk_;
  install::PrivateFolder privateFolder_;    // the private folder while it exists
};

}  // namespace setup
