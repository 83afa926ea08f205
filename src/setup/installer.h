// The installer object: the one long-lived object of a run. It owns the
// package as loaded, the tables, the temporary folder, the user's choices
// and the mode flags; its routines are the steps of the installation.
// The routines are defined in the files of their topics (setup/, install/,
// system/, ui/); all of them reach the operating system through `os`.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "package/records.h"
#include "setup/command_line.h"
#include "setup/exit_codes.h"
#include "setup/setup_log.h"
#include "system/installer_list.h"
#include "system/platform.h"

namespace setup {

namespace install {
class UnpackProgress;
}

class TDataModule1 {
 public:
  // Creates the installer object (DataModuleCreate): flags cleared, the
  // installed-programs list created and filled, its errors ignored. Its
  // steps write into `log`, which outlives it (start-up logs the end).
  TDataModule1(sys::Platform& platform, SetupLog& log);
  // As above, with a closed log of its own.
  explicit TDataModule1(sys::Platform& platform);
  // DataModuleDestroy: frees the installed-programs list.
  ~TDataModule1();
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  // ---- fields, in declaration order
  std::optional<std::vector<std::uint8_t>> PictureStream;  // welcome picture (JPEG)
  std::unique_ptr<TInstallerList> InstalledPrograms;       // absent when creation failed
  std::vector<package::SetupRecord> SetupItems;
  package::PackageHeader PackageHeader{};
  std::vector<package::TFilesEntry> FileTable;
  std::array<bool, package::kMaxEntries> SelectedItems{};
  std::unique_ptr<sys::MappedFile> SetupImage;             // the setup file, mapped read-only
  // The setup file, opened once at start-up and held for the whole run, so
  // that it cannot be replaced under the running setup; every read of the
  // package goes through it. Absent when it could not be opened.
  std::unique_ptr<sys::HeldFile> SetupFile;
  std::wstring TempFolder;                                 // ends with a backslash
  std::uint32_t HeaderFlags = 0;
  bool SkipAdminCheck = false;
  bool UpdateMode = false;
  // The command-line switches, read once by start-up. With Quiet no window
  // and no message box shows; optional items take their default state and
  // every question is answered No.
  setup::Switches Switches;
  // A Windows Installer item asked for a restart.
  bool RestartNeeded = false;
  // How the run ended; set by the driver (and by LoadPackage on failure).
  RunEnd Result = RunEnd::Abandoned;
  // What stopped the installation, shown after the failure text: the file
  // that could not be written and why, when the disk filled; else empty.
  std::wstring FailureDetail;

  std::wstring UserTempFolder;  // the user's temporary folder; TempFolder is a private folder inside it while unpacked files exist

  sys::Platform& os;

  // ---- messages (setup/show_info.cpp)
  // The one information box: caption "Info", information icon, OK. In
  // quiet mode nothing is shown; the log tells either way.
  void ShowInfo(const std::wstring& text);
  // Writes one line into the setup's log.
  void LogStep(std::wstring_view text) { log_->Write(text); }
  // Logs a registry value the setup wrote.
  void LogValueWritten(sys::Hive hive, const std::wstring& key, const std::wstring& name, const std::wstring& value);

  // ---- driver (setup/driver.cpp)
  // The whole installation after start-up, steps 1 to 12.
  void RunInstallation();

  // ---- package loading (setup/load_package.cpp)
  // Maps the held setup file, verifies and decodes the package into the fields.
  // Shows its own messages; never raises. On false, Result tells why.
  bool LoadPackage();

  // ---- folders (install/folders.cpp)
  std::wstring GetTempFolder();
  std::wstring GetSpecialFolder(int csidl);
  std::wstring GetCommonAppDataFolder();
  std::wstring ExpandFolderPlaceholders(const std::wstring& text);
  // Creates a fresh private folder with an unpredictable name inside
  // TempFolder and makes it the new TempFolder. Raises when it cannot.
  void CreatePrivateTempFolder();
  // Removes the private folder when it is empty and restores TempFolder.
  void RemovePrivateTempFolder();

  // ---- data folders (install/data_folders.cpp)
  // Makes `folder` ready for the setup to write into. Below the common
  // application-data folder each missing level is created with the setup's
  // own access list, and each existing level must be no reparse point and
  // be owned by the administrators or the system (a level this run created
  // counts as sound; under Wine, which has no access rules, owners are not
  // asked); false, with a log line, when a level is refused.
  // Elsewhere the folder is made with its missing parents as before. True
  // also when a level could not be created: the later write then fails.
  bool PrepareDataFolder(const std::wstring& folder);
  // Folders this run created below the common application-data folder (lower case).
  std::set<std::wstring> CreatedDataFolders;

  // ---- a full disk (install/disk_full.cpp)
  // Notes for the closing message that `file` could not be written, with
  // the system's reason from `error`.
  void NoteFailedWrite(const sys::FileError& error, const std::wstring& file);

  // ---- unpacking (install/unpack.cpp)
  // Write every file of FileTable into TempFolder; `progress`, when given,
  // hears of each file started and each chunk written.
  void UnpackStoredFiles(install::UnpackProgress* progress = nullptr);
  void UnpackPackedFiles(install::UnpackProgress* progress = nullptr);
  void DeleteUnpackedFiles();
  // (ui/unpack_progress_window.cpp) Runs `unpack` and, unless the run may
  // show no progress (UnpackProgressAllowed), on a thread of its own while
  // this thread keeps the progress window responsive; the window shows once
  // unpacking has taken over a second and is gone when this returns. What
  // `unpack` raises is raised here.
  void UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack);

  // ---- setup items (install/setup_items.cpp)
  // Runs the items in order; false when an item's failure stopped the run.
  // Sets RestartNeeded when Windows Installer asks for a restart.
  bool RunSetupItems();

  // ---- registry and machine facts (system/registry_values.cpp, system/machine_facts.cpp)
  std::wstring ReadRegValue(sys::Hive hive, const std::wstring& key, const std::wstring& name);
  bool RegValueExists(sys::Hive hive, const std::wstring& key, const std::wstring& name);
  bool WriteUserString(const std::wstring& key, const std::wstring& name, const std::wstring& text);
  bool IsWow64();
  bool IsAdministrator();
  std::wstring ReadUserLanguage();
  std::wstring ReadInstallDir();
  // The product key path for the current IsWow64 answer.
  std::wstring ProductKeyPath();
  // (system/product_values.cpp)
  void WriteProductValues();
  // (system/process_runner.cpp) Starts `command` + " " + `parameters` and
  // waits; `application`, when given, is the full path of the program to run
  // (the command line stays as built). Returns the exit code, 1 when the
  // program could not be started (the user has been told).
  std::uint32_t RunAndWait(const std::wstring& command, const std::wstring& parameters,
                           std::uint16_t showWindow, const std::wstring& application = {});

  // ---- companion components (system/companions.cpp)
  bool HaaliSplitterInstalled();
  bool HaaliInstallSuppressed();
  std::wstring ReadHaaliInstallDir();
  void StoreHaaliInstallDir(const std::wstring& folder);
  bool LavFiltersInstalled();
  bool TsMuxerInstalled();
  bool MkvToolnixInstalled();
  bool FreeSatTablesPresent();

  // ---- windows (ui/)
  // (ui/welcome_screen.cpp) Shows the welcome screen; true when confirmed.
  bool ShowWelcomeScreen();
  // (ui/install_options.cpp)
  int CountOptionalItems();
  bool ShowInstallOptions();
  // Quiet mode's choice: every optional item as its DefaultChecked says.
  void SelectDefaultItems();
  // (ui/download_dialog.cpp)
  bool IsOnline();
  void ShowDownloadDialog();
  bool RunPluginSetup(const std::wstring& toolLine);

 private:
  // DataModuleCreate's work, shared by the constructors.
  void Create();

  std::unique_ptr<SetupLog> ownLog_;  // only when no log was handed in
  SetupLog* log_;
};

// True when the program runs under Wine (system/machine_facts.cpp).
bool IsWine(sys::Platform& platform);

}  // namespace setup
