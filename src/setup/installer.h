// The installer object: the one long-lived object of a run. It owns the
// package as loaded, the tables, the temporary folder, the user's choices
// and the mode flags; its routines are the steps of the installation.
// The routines are defined in the files of their topics (setup/, install/,
// system/, ui/); all of them reach the operating system through `os`.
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

#include "package/records.h"
#include "platform/platform.h"
#include "setup/command_line.h"
#include "setup/exit_codes.h"
#include "setup/setup_log.h"
#include "system/installer_list.h"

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
  // Options dialog's answer, or the defaults in quiet mode).
  std::array<bool, package::kMaxEntries> SelectedItems{};
  // The setup file, opened once at start-up and held for the whole run, so
  // that it cannot be replaced under the running setup; every read of the
  // package goes through it, in bounded pieces, so that nothing of it is
  // held in memory whole. Absent when it could not be opened or was not the
  // file the program was started from.
  std::unique_ptr<sys::HeldFile> SetupFile;
  // Where the package's files are unpacked; ends with a backslash.
  std::wstring TempFolder;
  // The package header's flags (package::kAdminCheckFlag), copied by LoadPackage.
  std::uint32_t HeaderFlags = 0;
  // No administrator test: /NOADMIN, /UPDATE or running under Wine (the driver).
  bool SkipAdminCheck = false;
  // An update run (/UPDATE): no welcome screen, the update texts at the end.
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

  std::wstring UserTempFolder;  // the user's temporary folder; TempFolder is the private folder while unpacked files exist

  // The platform seam: every routine reaches the operating system through it.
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
  // Reads the held setup file, verifies and decodes the package into the fields.
  // Shows its own messages; never raises. On false, Result tells why.
  bool LoadPackage();

  // ---- folders (install/folders.cpp)
  // The user's temporary folder with a trailing backslash; empty when unknown.
  std::wstring GetTempFolder();
  // The well-known folder `csidl` (install/shell_folders.h); empty when unknown.
  std::wstring GetSpecialFolder(int csidl);
  // The common application-data folder; empty when unknown.
  std::wstring GetCommonAppDataFolder();
  // The product's own data folder, [COMMONAPPDATAFOLDER]\Veltrane\Quorvix,
  // where the setup's log, Windows Installer's log and the downloads go;
  // empty when the common application-data folder is unknown.
  std::wstring ProductDataFolder();
  // `text` with the first occurrence of each folder placeholder
  // ("[COMMONAPPDATAFOLDER]" and the others, in any case) replaced by its folder.
  std::wstring ExpandFolderPlaceholders(const std::wstring& text);
  // Creates a fresh private folder with an unpredictable name inside
  // PrivateFolderParent, holds it open and makes it the new TempFolder. In a run
  // with administrator rights it is made for the Administrators only and
  // must then prove to be the folder just made and the Administrators'
  // (false, with a log line, when it is not: nothing may be unpacked).
  // Private folders of earlier runs that nobody holds are removed first.
  // Raises when no folder can be made.
  bool CreatePrivateTempFolder();
  // Releases the private folder, removes it when it is empty and restores
  // TempFolder.
  void RemovePrivateTempFolder();
  // The folder the private folder is made in, with its backslash: the
  // user's temporary folder, or, when the package's files would lie too deep
  // there for programs to start, the Windows temporary folder (logged).
  std::wstring PrivateFolderParent();
  // True when every program and installer package of SetupItems, unpacked
  // into a private folder made in `parent`, has a path short enough to be
  // started from.
  bool FitsForPrograms(const std::wstring& parent);
  // Removes the private folders (files directly inside, then the folder)
  // that earlier runs left in `parent` and no running setup holds; links
  // are never followed. Says so in the log.
  void RemoveStalePrivateFolders(const std::wstring& parent);
  // The private folder made by this run, without a trailing backslash;
  // empty when there is none.
  std::wstring PrivateFolder;
  // The private folder, held open while it exists.
  std::unique_ptr<sys::HeldFolder> PrivateFolderHold;

  // ---- data folders (install/data_folders.cpp)
  // Makes `folder` ready for the setup to write into. Below the common
  // application-data folder each missing level is created with the setup's
  // own access list, and each existing level must be no reparse point and
  // be owned by the administrators or the system (a level this run created
  // counts as sound; under Wine, which has no access rules, owners are not
  // asked); false, with a log line, when a level is refused.
  // Elsewhere each missing level is made as it is; in a run with
  // administrator rights each level a standard user could have prepared
  // (every level but those below the program files, Windows and system
  // folders) must be no reparse point. A level that cannot be created and
  // is not there is refused.
  bool PrepareDataFolder(const std::wstring& folder);
  // The folder below which PrepareDataFolder checks the levels of `target`,
  // a folder outside the common application-data folder (see there).
  std::wstring TrustedBaseOf(const std::wstring& target);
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
  // Deletes the unpacked files that exist; one that cannot be deleted stays.
  // Releases the held files first.
  void DeleteUnpackedFiles();
  // Creates the file an entry is unpacked to, anew and empty, releasing
  // and deleting what lies there first.
  std::unique_ptr<sys::OutputFile> CreateUnpackedFile(const std::wstring& path);
  // Holds the file just written at `path` open for reading only, so that
  // nobody can change, replace or delete it until the clean-up; raises
  // install::UnpackedFileChanged when the file there is no longer the one
  // written (`written`), or cannot be held.
  void HoldUnpackedFile(const std::wstring& path, const sys::FileIdentity& written);
  // The unpacked files held open, by lower-case path.
  std::map<std::wstring, std::unique_ptr<sys::HeldFile>> HeldUnpackedFiles;
  // (ui/unpack_progress_window.cpp) Runs `unpack` and, unless the run may
  // show no progress (UnpackProgressAllowed), on a thread of its own while
  // this thread keeps the progress window responsive; the window shows once
  // unpacking has taken over a second and is gone when this returns. What
  // `unpack` raises is raised here.
  void UnpackWithProgress(const std::function<void(install::UnpackProgress&)>& unpack);

  // ---- setup items (install/setup_items.cpp)
  // `path` as a started program or Windows Installer can take it: its short
  // (8.3) form when it (with `reserve` more characters to come behind it)
  // is too long for them and the volume has one, with a log line under
  // `label` saying which form is used.
  std::wstring LaunchablePath(const std::wstring& path, const std::wstring& label, std::size_t reserve = 0);
  // Runs the items in order; false when an item's failure stopped the run.
  // Sets RestartNeeded when Windows Installer asks for a restart.
  bool RunSetupItems();

  // ---- registry and machine facts (system/registry_values.cpp, system/machine_facts.cpp)
  // A string value as stored (never expanded) or an integer value as
  // decimal text; empty when the key or value is missing or of another type.
  std::wstring ReadRegValue(sys::Hive hive, const std::wstring& key, const std::wstring& name);
  // True when the key opens for reading and has the value.
  bool RegValueExists(sys::Hive hive, const std::wstring& key, const std::wstring& name);
  // Writes a string value under the current user's `key`, creating the key,
  // and logs it; false when the key cannot be opened. A failing write raises.
  bool WriteUserString(const std::wstring& key, const std::wstring& name, const std::wstring& text);
  // True for a 32-bit process on 64-bit Windows; raises when Windows cannot tell.
  bool IsWow64();
  // True when the process's token lists the Administrators group.
  bool IsAdministrator();
  // The user's language of the application ("ENG", ...); empty when unset.
  std::wstring ReadUserLanguage();
  // The application's install folder as recorded under the product key;
  // empty when unset.
  std::wstring ReadInstallDir();
  // The product key path for the current IsWow64 answer.
  std::wstring ProductKeyPath();
  // (system/product_values.cpp) Records the application's values under the
  // product key: the user's language, and under Wine the Wine mark and a
  // default install folder when the recorded one is empty.
  void WriteProductValues();
  // (system/process_runner.cpp) Starts `command` + " " + `parameters` and
  // waits; `application`, when given, is the full path of the program to run
  // (the command line stays as built). Returns the exit code, 1 when the
  // program could not be started (the user has been told).
  std::uint32_t RunAndWait(const std::wstring& command, const std::wstring& parameters,
                           std::uint16_t showWindow, const std::wstring& application = {});

  // ---- companion components (system/companions.cpp)
  // Each test looks afresh; a missing key, value or file answers false.
  // The Haali splitter: its keys, its folder and its two files.
  bool HaaliSplitterInstalled();
  // The user asked for no splitter install (NoHaaliInstall non-zero).
  bool HaaliInstallSuppressed();
  // The splitter's recorded folder; empty when unset.
  std::wstring ReadHaaliInstallDir();
  // Records the splitter's folder under the product key (even when empty).
  void StoreHaaliInstallDir(const std::wstring& folder);
  // The LAV filters, as the installed-programs list names them.
  bool LavFiltersInstalled();
  // tsMuxeR.exe in the folder the application recorded for it.
  bool TsMuxerInstalled();
  // MKVToolnix: mkvmerge.exe in its recorded folder, else the installed-programs list.
  bool MkvToolnixInstalled();
  // The FreeSat/Freeview EPG tables in the install folder.
  bool FreeSatTablesPresent();

  // ---- windows (ui/)
  // (ui/welcome_screen.cpp) Shows the welcome screen; true when confirmed.
  bool ShowWelcomeScreen();
  // (ui/install_options.cpp) The number of optional setup items.
  int CountOptionalItems();
  // Shows the Install Options dialog, one box per optional item, and sets
  // SelectedItems from it; false (nothing selected) when not confirmed.
  bool ShowInstallOptions();
  // Quiet mode's choice: every optional item as its DefaultChecked says.
  void SelectDefaultItems();
  // (ui/download_dialog.cpp) True when Windows reports a connection that is
  // not offline.
  bool IsOnline();
  // Offers the missing companion tools in the user's language when online,
  // and runs the plug-in setup tool for each one ticked, in row order.
  void ShowDownloadDialog();
  // Runs the installed plug-in setup tool with `toolLine` and records the
  // tool's values; false when it failed or no install folder is recorded.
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
