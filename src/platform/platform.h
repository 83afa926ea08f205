// The platform seam: every operating-system call the setup makes goes
// through these small interfaces. One implementation talks to Win32
// (src/*/win32/), one in-memory fake serves the unit tests. The
// implementations hold no decisions; all logic lives above them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace setup::platform {

// ---------------------------------------------------------------- registry

enum class Hive { LocalMachine, CurrentUser };

// Access masks as Windows defines them.
inline constexpr std::uint32_t kKeyRead = 0x00020019;          // KEY_READ
inline constexpr std::uint32_t kKeyReadWrite = 0x0002001F;     // KEY_READ | KEY_WRITE
inline constexpr std::uint32_t kKeyAllAccess = 0x000F003F;     // KEY_ALL_ACCESS
inline constexpr std::uint32_t kKeyWow64_64Key = 0x00000100;   // KEY_WOW64_64KEY

enum class RegType { None, String, ExpandString, Integer, Binary, Other };

// An open registry key; closed when destroyed.
class RegKey {
 public:
  virtual ~RegKey() = default;
  // True when the value exists (empty name: the default value).
  virtual bool ValueExists(const std::wstring& name) = 0;
  // The value's type; RegType::None when it does not exist.
  virtual RegType ValueType(const std::wstring& name) = 0;
  // Size of the value's data in bytes; 0 when it does not exist.
  virtual std::uint32_t ValueDataSize(const std::wstring& name) = 0;
  // A string or expandable string as stored (no expansion, no final NUL).
  // Raises std::runtime_error for any other type or a missing value.
  virtual std::wstring ReadString(const std::wstring& name) = 0;
  // A 32-bit integer. Raises std::runtime_error for any other type.
  virtual std::uint32_t ReadInteger(const std::wstring& name) = 0;
  // Writes a REG_SZ value. Raises std::runtime_error when the write fails.
  virtual void WriteString(const std::wstring& name, const std::wstring& text) = 0;
  // Writes a REG_DWORD value. Raises std::runtime_error when the write fails.
  virtual void WriteInteger(const std::wstring& name, std::uint32_t value) = 0;
  // Names of all subkeys, in the order the registry gives them.
  virtual std::vector<std::wstring> SubkeyNames() = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens `path` (leading backslash, relative to the hive's root) with the
  // access mask; with `create`, creates it and its missing parents.
  // nullptr on failure, which is no error.
  virtual std::unique_ptr<RegKey> Open(Hive hive, const std::wstring& path, std::uint32_t access,
                                       bool create) = 0;
};

// ---------------------------------------------------------- files, folders

// A file operation the system refused: the path it was about, the system's
// error code and the system's own text for it. The message (what()) names
// the path and the reason.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& message, std::wstring path, std::uint32_t code, std::wstring reason)
      : std::runtime_error(message), path_(std::move(path)), code_(code), reason_(std::move(reason)) {}
  // The file or folder the operation was about.
  const std::wstring& Path() const { return path_; }
  // The system's error code (GetLastError on Windows).
  std::uint32_t Code() const { return code_; }
  // The system's text for the code ("There is not enough space on the disk.").
  const std::wstring& Reason() const { return reason_; }

 private:
  std::wstring path_;
  std::uint32_t code_;
  std::wstring reason_;
};

// Error codes as Windows defines them.
inline constexpr std::uint32_t kErrorHandleDiskFull = 39;  // ERROR_HANDLE_DISK_FULL
inline constexpr std::uint32_t kErrorDiskFull = 112;       // ERROR_DISK_FULL

// A read of a file the system refused or cut short: the system's error
// code (ERROR_HANDLE_EOF for a file that ended early) and its text.
class ReadError : public std::runtime_error {
 public:
  ReadError(const std::string& message, std::uint32_t code) : std::runtime_error(message), code_(code) {}
  // The system's error code (GetLastError on Windows).
  std::uint32_t Code() const { return code_; }

 private:
  std::uint32_t code_;
};

// ERROR_HANDLE_EOF: a read found the file shorter than it was.
inline constexpr std::uint32_t kErrorHandleEof = 38;

// Which file a file is: its volume's serial number and its index on the
// volume, the same for every path and handle of one file.
struct FileIdentity {
  std::uint32_t volumeSerial = 0;
  std::uint64_t fileIndex = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file held open for reading; closed when destroyed. While it is open,
// other programs may read the file but not write, rename, replace or delete
// it.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  // The file's size when it was opened.
  virtual std::uint64_t Size() = 0;
  // Fills `out` with the file's bytes from `offset` on, through the held
  // handle (never a mapping, so that a failing medium gives an error, not a
  // fault). May be called from several threads at once. Raises ReadError
  // when the system refuses the read or the file ends before `out` is full.
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // Which file is held; absent when the system cannot tell.
  virtual std::optional<FileIdentity> Identity() = 0;
  // The full path of the held file as the system resolves it from the
  // handle, every junction and link followed (GetFinalPathNameByHandleW,
  // without the "\\?\" prefix); absent when the system cannot tell.
  virtual std::optional<std::wstring> FinalPath() = 0;
};

// A file open for writing; closed when destroyed. While it is open, other
// programs may read the file but not write, rename, replace or delete it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all bytes. Raises FileError on failure.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Ends the writing and holds the file written, reopened through this
  // file's own handle rather than its path (so it is this very file,
  // whatever became of its name; at no moment may another program rename,
  // replace or delete it). The file can no longer be written through this
  // object, which is spent. Raises std::runtime_error when the file cannot
  // be held for reading only: another program opened it for writing once
  // the writing ended.
  virtual std::unique_ptr<HeldFile> Hold() = 0;
};

// One entry of a folder.
struct FolderEntry {
  std::wstring name;          // the entry's own name, without its folder
  bool folder = false;        // a folder (or a link to one)
  bool reparsePoint = false;  // a junction, a symbolic link, a mount point
};

// A folder held open; released when destroyed. While it is held, nobody
// can rename, replace or remove it or any folder above it (its files stay
// usable). The folder itself was opened, never what a junction or link
// there points to; everything asked of it goes through its handle.
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;
  // The full path of the held folder as the system resolves it from the
  // handle (GetFinalPathNameByHandleW, without the "\\?\" prefix): where
  // it really lies, whatever junction the path that opened it went
  // through. Absent when the system cannot tell.
  virtual std::optional<std::wstring> FinalPath() = 0;
  // True when the held folder is a reparse point now (a junction or mount
  // point set on it after it was opened), asked through the handle; also
  // true when the system cannot tell.
  virtual bool IsReparsePoint() = 0;
  // The entries directly inside, listed through the handle; empty when it
  // cannot be listed.
  virtual std::vector<FolderEntry> List() = 0;
  // Deletes the file `name` directly inside the held folder: it is opened
  // without following a link, must lie in the held folder (its final path
  // says so), and is deleted through its own handle. False when it could
  // not be, or was not, deleted.
  virtual bool DeleteEntry(const std::wstring& name) = 0;
  // Marks the held folder for deletion through its handle; the system
  // removes it when the handle closes, if it is empty then. Needs an
  // exclusive hold. False when the system refused.
  virtual bool DeleteWhenReleased() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True only for an existing file (not a folder).
  virtual bool FileExists(const std::wstring& path) = 0;
  // True only for an existing folder.
  virtual bool DirectoryExists(const std::wstring& path) = 0;
  // Deletes a file; false when it could not.
  virtual bool DeleteFile(const std::wstring& path) = 0;
  // Creates (or empties) a file for writing, sharing it for reading only.
  // Raises FileError when it cannot.
  virtual std::unique_ptr<OutputFile> CreateFile(const std::wstring& path) = 0;
  // CopyFileW into `to`, which must not exist yet. Raises FileError naming
  // `to` when the copy fails; a partly written `to` may stay behind.
  virtual void CopyToNewFile(const std::wstring& from, const std::wstring& to) = 0;
  // MoveFileExW, with MOVEFILE_REPLACE_EXISTING when `replace`: a file
  // renamed within its folder, in one step. Raises FileError naming `to`
  // when it fails (also when `to` exists and `replace` is false).
  virtual void MoveFile(const std::wstring& from, const std::wstring& to, bool replace) = 0;
  // Creates one folder level; false when it failed or the folder exists.
  virtual bool CreateDirectory(const std::wstring& path) = 0;
  // Removes an empty folder; false when it could not.
  virtual bool RemoveDirectory(const std::wstring& path) = 0;
  // Opens a file for reading and holds it, sharing it for reading only.
  // Raises std::runtime_error with a message naming the path when it cannot.
  virtual std::unique_ptr<HeldFile> OpenHeld(const std::wstring& path) = 0;
  // GetTempPathW (into 260 characters, or as many as a longer path needs);
  // empty when the call fails.
  virtual std::wstring TempPath() = 0;
  // GetTempPath2W, which gives the system's own temporary folder to a
  // process running as SYSTEM and the same as GetTempPathW to any other;
  // empty when the system has no such call or it fails.
  virtual std::wstring TempPath2() = 0;
  // SHGetFolderPathW(CSIDL, SHGFP_TYPE_CURRENT) into 1024 characters; empty
  // when the folder cannot be reported.
  virtual std::wstring SpecialFolder(int csidl) = 0;
  // True when the file or folder itself (not what it points to) is a
  // reparse point: a junction, a symbolic link, a mount point. False when
  // it does not exist.
  virtual bool IsReparsePoint(const std::wstring& path) = 0;
  // The owner of the file or folder itself, as a SID text ("S-1-5-32-544");
  // absent when it cannot be read.
  virtual std::optional<std::wstring> OwnerSid(const std::wstring& path) = 0;
  // Creates one folder level whose security descriptor is given as SDDL
  // text; false when it failed or the folder exists.
  virtual bool CreateDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) = 0;
  // Opens the folder itself (never what a junction or link points to) and
  // holds it, so that it cannot be renamed, replaced or removed while held.
  // With `exclusive`, the open also asks for the right to delete the folder,
  // which fails while another process holds it. nullptr when it cannot be
  // opened so (also when a file lies there).
  virtual std::unique_ptr<HeldFolder> HoldFolder(const std::wstring& path, bool exclusive) = 0;
  // The entries directly inside `folder`, without "." and ".."; empty when
  // it cannot be listed.
  virtual std::vector<FolderEntry> ListFolder(const std::wstring& folder) = 0;
  // The short (8.3) form of an existing path (GetShortPathNameW); empty when
  // the volume keeps no short names or the call fails.
  virtual std::wstring ShortPath(const std::wstring& path) = 0;
  // True when the folder is a mount point of a whole volume (which only
  // administrators can make), not a junction or link to another folder;
  // false also when its reparse data cannot be read.
  virtual bool IsVolumeMountPoint(const std::wstring& path) = 0;
  // Which file the running program's image was loaded from, found through
  // the image's mapping rather than its path (on Windows the name that
  // GetMappedFileNameW gives for the module base, opened to read its
  // identity); absent when the system cannot tell.
  virtual std::optional<FileIdentity> RunningImageIdentity() = 0;
};

// --------------------------------------------------------------- processes

struct ProcessOutcome {
  bool started = false;                  // false: CreateProcessW failed
  std::optional<std::uint32_t> exitCode; // absent when it could not be obtained
};

// The window state the setup starts every program with (SW_HIDE).
inline constexpr std::uint16_t kShowHidden = 0;

class Processes {
 public:
  virtual ~Processes() = default;
  // CreateProcessW with `commandLine`, STARTF_USESHOWWINDOW and `showWindow`,
  // CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, no inheritance; waits without
  // a time limit. `application`, when not empty, is the application name.
  virtual ProcessOutcome StartAndWait(const std::wstring& application, const std::wstring& commandLine,
                                      std::uint16_t showWindow) = 0;
};

// ------------------------------------------------------------ machine facts

// What IsWow64Process answered.
enum class Wow64Answer { NoEntryPoint, CallFailed, No, Yes };

struct OsVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;
  // Platform identifier of GetVersionExW (2: NT family).
  virtual std::uint32_t PlatformId() = 0;
  // Major and minor Windows version; raises std::runtime_error on failure.
  virtual OsVersion Version() = 0;
  // IsWow64Process looked up in "kernel32" and called for this process.
  virtual Wow64Answer IsWow64Process() = 0;
  // Group SIDs ("S-1-5-32-544" form) of the thread's token, or the process's
  // token when the thread has none; absent when no token or list could be read.
  virtual std::optional<std::vector<std::wstring>> TokenGroupSids() = 0;
  // Loads `library`; absent when it does not load, else whether any of the
  // named entry points is exported. The library is unloaded again.
  virtual std::optional<bool> LibraryExportsAny(const std::wstring& library,
                                                const std::vector<std::string>& entryPoints) = 0;
  // InternetGetConnectedState: absent when the call fails, else its flags.
  virtual std::optional<std::uint32_t> ConnectedStateFlags() = 0;
  // True when a debugger is attached to this process.
  virtual bool DebuggerPresent() = 0;
  // 8 bytes from the system's random number source.
  virtual std::uint64_t RandomNumber() = 0;
  // True when the token the process acts with has the Administrators group
  // enabled (CheckTokenMembership): an elevated token, or the system's own.
  // A token in which the group is present for denying only gives false.
  virtual bool AdministratorsGroupEnabled() = 0;
};

// -------------------------------------------------------- process context

// The local date and time, as the system clock gives it.
struct LocalTime {
  std::uint16_t year = 0, month = 0, day = 0;
  std::uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

class Session {
 public:
  virtual ~Session() = default;
  // The raw command line (GetCommandLineW).
  virtual std::wstring CommandLine() = 0;
  // The running program's own file path (the module file name).
  virtual std::wstring ModulePath() = 0;
  // Locale-aware upper-casing (CharUpperBuffW).
  virtual std::wstring UpperCase(const std::wstring& text) = 0;
  // Waits without processing window messages (SleepEx, not alertable).
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // Turns 8-bit text of the system's ANSI code page into wide text
  // (MultiByteToWideChar with CP_ACP).
  virtual std::wstring AnsiToWide(std::string_view text) = 0;
  // Names the application for the run. The Windows setup has no window of
  // its own to show it on: each window carries its own title.
  virtual void SetApplicationTitle(const std::wstring& title) = 0;
  // The local date and time (GetLocalTime).
  virtual LocalTime Now() = 0;
  // Milliseconds of a monotonic clock (GetTickCount64); only differences count.
  virtual std::uint64_t Milliseconds() = 0;
  // The language of the user's interface (GetUserDefaultUILanguage), a
  // Windows language identifier such as 0x0407 for German.
  virtual std::uint16_t UserInterfaceLanguage() = 0;
};

// --------------------------------------------------------- message boxes

inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbYesNo = 0x4;
inline constexpr std::uint32_t kMbIconError = 0x10;
inline constexpr std::uint32_t kMbIconQuestion = 0x20;
inline constexpr std::uint32_t kMbIconInformation = 0x40;
inline constexpr int kIdYes = 6;

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // MessageBoxExW with no owner window and language 0; returns the button.
  virtual int Show(const std::wstring& text, const std::wstring& caption, std::uint32_t style) = 0;
};

// ---------------------------------------------------------------- windows

// A decoded picture: rows from the top, 4 bytes a pixel (blue, green, red, unused).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// What the welcome screen shows.
struct WelcomeScreen {
  Picture picture;                       // the welcome picture, the window's size
  std::wstring title;                    // window title and heading
  std::wstring versionLine;              // "V 2.0.5"; empty: no version line
  bool showWineGlass = false;            // the small Wine picture is drawn into `picture`
  std::wstring confirmName;              // what a screen reader calls the confirming button
  std::wstring cancelName;               // ... and the cancelling one
};

// The small window that shows how far unpacking has come; gone when destroyed.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // Shows the share done, in thousandths, and the file being unpacked.
  virtual void Update(int permille, const std::wstring& fileName) = 0;
};

// One check box of the Install Options dialog.
struct OptionBox {
  std::wstring caption;
  bool checked = false;
};

// One row of the optional downloads dialog.
struct DownloadRow {
  std::wstring caption;
  std::wstring description;
};

struct DownloadDialogTexts {
  std::wstring title, heading, explanation, downloadButton, skipButton;
};

class Windows {
 public:
  virtual ~Windows() = default;
  // Shows the welcome screen modally, sized to its picture and centred;
  // true when the user confirmed.
  virtual bool ShowWelcome(const WelcomeScreen& screen) = 0;
  // Shows the Install Options dialog; the boxes' ticked states after OK,
  // absent when it ended any other way.
  virtual std::optional<std::vector<bool>> ShowInstallOptions(const std::wstring& caption,
                                                              const std::wstring& heading,
                                                              const std::vector<OptionBox>& boxes) = 0;
  // Shows the downloads dialog; the rows' ticked states after Download,
  // absent when it ended any other way.
  virtual std::optional<std::vector<bool>> ShowDownloads(const DownloadDialogTexts& texts,
                                                         const std::vector<DownloadRow>& rows) = 0;
  // Opens and shows the unpack progress window with `title`.
  virtual std::unique_ptr<ProgressWindow> OpenProgress(const std::wstring& title) = 0;
  // Handles this thread's window messages for up to `milliseconds`, so its
  // windows stay responsive while other threads work; returns early when
  // WakeMessageWait is called meanwhile.
  virtual void ProcessMessages(std::uint32_t milliseconds) = 0;
  // Ends the current (or else the next) wait of ProcessMessages on the
  // thread the windows belong to at once. May be called from any thread.
  virtual void WakeMessageWait() = 0;
};

// --------------------------------------------------------------- together

// The whole platform, handed to the installer object and, part by part,
// to the routines of every folder.
struct Platform {
  Registry& registry;
  FileSystem& files;
  Processes& processes;
  Machine& machine;
  Session& session;
  MessageBoxes& boxes;
  Windows& windows;
};

}  // namespace setup::platform
