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
  TDataModule1(sys::Platform& platform, SetupLog& log, Conversation& talk);
  // As above, talking with windows and boxes.
  TDataModule1(sys::Platform& platform, SetupLog& log);
  // As above, with a closed log of its own.
  explicit TDataModule1(sys::Platform& platform);
  // DataModuleDestroy: frees the installed-programs list.
  ~TDataModule1();
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // ---- the run's state
  // The package's welcome picture (JPEG bytes); absent when it carries none.
  std::optional<std::vector<std::uint8_t>> PictureStream;
  // The programs installed on the machine (system/installer_list.h), asked
  // whether companion tools are present; absent when it could not be made.
  std::unique_ptr<TInstallerList> InstalledPrograms;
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
  std::unique_ptr<sys::HeldFile> SetupFile;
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
  sys::Platform& os;

  // ---- messages (setup/installer.cpp)
  // The one information box, as the run's conversation shows it (in a
  // quiet run only the log tells).
  void ShowInfo(const std::wstring& text);
  // Writes one line into the setup's log.
  void LogStep(std::wstring_view text) { log_->Write(text); }
  // Logs a registry value the setup wrote.
  void LogValueWritten(sys::Hive hive, const std::wstring& key, const std::wstring& name, const std::wstring& value);

  // ---- driver (setup/driver.cpp)
  // The whole installation after start-up, steps 1 to 12.
  void RunInstallation();

  // ---- package loading (setup/load_package.cpp)
  // Reads the held setup file, verifies and decodes the package into the fields.
  // Shows its own messages; never raises. On false, Result tells why.
  bool LoadPackage();

  // ---- folders (setup/installer_folders.cpp; install/folders.h,
  // install/private_temp_folder.h, install/data_folders.h, install/disk_full.h)
  std::wstring GetTempFolder();
  std::wstring GetSpecialFolder(int csidl);
  std::wstring GetCommonAppDataFolder();
  std::wstring ProductDataFolder();
  std::wstring ExpandFolderPlaceholders(const std::wstring& text);
  // Makes this run's private folder inside PrivateFolderParent, which then
  // becomes TempFolder; false (nothing to unpack into) when a run with
  // administrator rights finds it is not the folder it made. Raises when
  // no folder can be made.
  bool CreatePrivateTempFolder();
  // Releases the private folder, removes it when it is empty; TempFolder is
  // the user's temporary folder again.
  void RemovePrivateTempFolder();
  std::wstring PrivateFolderParent();
  bool FitsForPrograms(const std::wstring& parent);
  void RemoveStalePrivateFolders(const std::wstring& parent);
  bool PrepareDataFolder(const std::wstring& folder);
  std::wstring TrustedBaseOf(const std::wstring& target);
  // Notes for the closing message that `file` could not be written, with
  // the system's reason from `error`.
  void NoteFailedWrite(const sys::FileError& error, const std::wstring& file);

  // ---- unpacking (setup/installer_unpack.cpp; install/unpack.h)
  // Write every file of FileTable into TempFolder; `progress`, when given,
  // hears of each file started and each chunk written.
  void UnpackStoredFiles(install::UnpackProgress* progress = nullptr);
  void UnpackPackedFiles(install::UnpackProgress* progress = nullptr);
  void DeleteUnpackedFiles();
  std::unique_ptr<sys::OutputFile> CreateUnpackedFile(const std::wstring& path);
  void HoldUnpackedFile(const std::wstring& path, const sys::FileIdentity& written);
  // Runs `unpack` with the progress window where the run shows one
  // (ui/unpack_progress_window.h); what `unpack` raises is raised here.
  void UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack);

  // ---- setup items (setup/installer_items.cpp; install/setup_items.h,
  // install/launchable_path.h)
  std::wstring LaunchablePath(const std::wstring& path, const std::wstring& label, std::size_t reserve = 0);
  // Runs the items in order; false when an item's failure stopped the run.
  // Sets RestartNeeded when Windows Installer asks for a restart, and
  // FailureDetail when the disk filled.
  bool RunSetupItems();

  // ---- registry, machine facts, programs, companions
  // (setup/installer_system.cpp; system/registry_values.h,
  // system/machine_facts.h, system/product_values.h,
  // system/process_runner.h, system/companions.h)
  std::wstring ReadRegValue(sys::Hive hive, const std::wstring& key, const std::wstring& name);
  bool RegValueExists(sys::Hive hive, const std::wstring& key, const std::wstring& name);
  bool WriteUserString(const std::wstring& key, const std::wstring& name, const std::wstring& text);
  bool IsWow64();
  bool IsAdministrator();
  std::wstring ReadUserLanguage();
  std::wstring ReadInstallDir();
  std::wstring ProductKeyPath();
  void WriteProductValues();
  std::uint32_t RunAndWait(const std::wstring& command, const std::wstring& parameters,
                           std::uint16_t showWindow, const std::wstring& application = {});
  bool HaaliSplitterInstalled();
  bool HaaliInstallSuppressed();
  std::wstring ReadHaaliInstallDir();
  void StoreHaaliInstallDir(const std::wstring& folder);
  bool LavFiltersInstalled();
  bool TsMuxerInstalled();
  bool MkvToolnixInstalled();
  bool FreeSatTablesPresent();

  // ---- windows (setup/installer_windows.cpp; ui/welcome_screen.h,
  // ui/install_options.h, ui/download_dialog.h)
  // Shows the welcome screen; true when confirmed.
  bool ShowWelcomeScreen();
  int CountOptionalItems();
  // Shows the Install Options dialog and sets SelectedItems from it; false
  // (nothing selected) when not confirmed.
  bool ShowInstallOptions();
  // Every optional item as its DefaultChecked says, into SelectedItems.
  void SelectDefaultItems();
  bool IsOnline();
  void ShowDownloadDialog();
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
