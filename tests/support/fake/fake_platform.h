// The in-memory fake of the platform seam used by the unit tests: registry
// with both views, files and folders, scripted processes and machine facts,
// recorded message boxes, waits and windows. Every observable call appends
// a line to one shared event log, so tests can check what happened in order.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace setup::fake {

// The ordered record of everything the fakes were asked to do.
using EventLog = std::vector<std::wstring>;

// The platform calls of a run, counted in the order they are made, for the
// tests that fail each call in turn or let another program act between two
// calls. Counted: every call of the file system (and of the files and
// folders it hands out, but for the reads of a held file, which threads
// make side by side), of the registry and of the processes.
struct CallPlan {
  std::size_t calls = 0;                        // counted so far
  std::optional<std::size_t> failAt;            // this call (counting from 1) fails as the system fails it
  std::function<void(std::size_t)> beforeCall;  // runs before each counted call, with its number
  bool record = false;                          // keep each call's name in `names`
  std::vector<std::wstring> names;
  // Counts the call `what`, after the hook has run; true when it must fail.
  bool Next(const std::wstring& what);

 private:
  bool inHook_ = false;
};

// ------------------------------------------------------------------ registry

// One stored registry value.
struct FakeValue {
  platform::RegType type = platform::RegType::String;
  std::wstring text;                 // String, ExpandString
  std::uint32_t number = 0;          // Integer
  std::vector<std::uint8_t> data;    // Binary, Other, and the raw size of every type
};

// One recorded open of a key.
struct KeyOpen {
  platform::Hive hive;
  std::wstring path;                 // as asked for
  std::wstring resolvedPath;         // after 32-bit redirection
  std::uint32_t access;
  bool create;
  bool opened;
};

// A registry of two hives. Paths are compared without regard to case. When
// `wow64` is set, it behaves as seen by a 32-bit process on 64-bit Windows:
// an open of "\SOFTWARE\..." in the local-machine hive without
// KEY_WOW64_64KEY lands in "\SOFTWARE\Wow6432Node\..." (and
// "\SOFTWARE\Classes\..." in "\SOFTWARE\Classes\Wow6432Node\...").
class FakeRegistry : public platform::Registry {
 public:
  explicit FakeRegistry(EventLog& events) : events_(events) {}

  std::unique_ptr<platform::RegKey> Open(platform::Hive hive, const std::wstring& path, std::uint32_t access,
                                    bool create) override;

  // ---- seeding and inspection; paths are raw (no redirection)
  void CreateKey(platform::Hive hive, const std::wstring& path);
  void SetString(platform::Hive hive, const std::wstring& path, const std::wstring& name,
                 const std::wstring& text, platform::RegType type = platform::RegType::String);
  void SetInteger(platform::Hive hive, const std::wstring& path, const std::wstring& name, std::uint32_t value);
  void SetBinary(platform::Hive hive, const std::wstring& path, const std::wstring& name,
                 std::vector<std::uint8_t> data);
  bool HasKey(platform::Hive hive, const std::wstring& path) const;
  // The value, absent when the key or value does not exist.
  std::optional<FakeValue> Get(platform::Hive hive, const std::wstring& path, const std::wstring& name) const;

  bool wow64 = false;                          // 32-bit process on 64-bit Windows
  CallPlan* plan = nullptr;                    // counts and fails calls when set
  // Counts a call; true when it must fail.
  bool Fails(const std::wstring& what) { return plan != nullptr && plan->Next(what); }
  std::set<std::wstring> failOpen;             // lower-case resolved paths that never open
  bool failWrites = false;                     // every write raises
  std::vector<KeyOpen> opens;                  // every Open call, in order

  // Storage, public for the key objects; tests use the methods above.
  struct Key {
    std::wstring name;                         // path as first spelled
    std::map<std::wstring, std::pair<std::wstring, FakeValue>> values;  // lower name -> (name, value)
  };
  Key* Find(platform::Hive hive, const std::wstring& path);
  Key& Make(platform::Hive hive, const std::wstring& path);
  std::vector<std::wstring> Subkeys(platform::Hive hive, const std::wstring& path) const;
  EventLog& events_;

 private:
  std::wstring Resolve(platform::Hive hive, const std::wstring& path, std::uint32_t access) const;
  std::map<std::pair<int, std::wstring>, Key> keys_;
  std::vector<std::pair<int, std::wstring>> keyOrder_;
};

// ----------------------------------------------------------------- files

// Files and folders in memory. Paths are compared without regard to case;
// a file or folder can be created only inside an existing folder (drive
// roots such as "C:" always exist).
class FakeFileSystem : public platform::FileSystem {
 public:
  explicit FakeFileSystem(EventLog& events) : events_(events) {}

  bool FileExists(const std::wstring& path) override;
  bool DirectoryExists(const std::wstring& path) override;
  bool DeleteFile(const std::wstring& path) override;
  std::unique_ptr<platform::OutputFile> CreateFile(const std::wstring& path) override;
  void CopyToNewFile(const std::wstring& from, const std::wstring& to) override;
  void MoveFile(const std::wstring& from, const std::wstring& to, bool replace) override;
  bool CreateDirectory(const std::wstring& path) override;
  bool RemoveDirectory(const std::wstring& path) override;
  std::unique_ptr<platform::HeldFile> OpenHeld(const std::wstring& path) override;
  std::wstring TempPath() override;
  std::wstring TempPath2() override;
  std::wstring SpecialFolder(int csidl) override;
  bool IsReparsePoint(const std::wstring& path) override;
  // The owner set in `owners`, else kAdministrators for an existing file or folder.
  std::optional<std::wstring> OwnerSid(const std::wstring& path) override;
  // As CreateDirectory (the same event), recording `sddl` in `accessLists`.
  bool CreateDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) override;
  // Fails for a missing folder, and while another hold is exclusive or,
  // for an exclusive one, while any other hold lives. The folder held is
  // the one the path names after the junctions above it, the last level
  // not followed; its final path is that folder's path.
  std::unique_ptr<platform::HeldFolder> HoldFolder(const std::wstring& path, bool exclusive) override;
  std::vector<platform::FolderEntry> ListFolder(const std::wstring& folder) override;
  // The entry of `shortPaths`, else empty.
  std::wstring ShortPath(const std::wstring& path) override;
  // Listed in `volumeMountPoints`.
  bool IsVolumeMountPoint(const std::wstring& path) override;
  // `runningImage` when set, else the identity of the file now at `runningImagePath`.
  std::optional<platform::FileIdentity> RunningImageIdentity() override;

  // ---- seeding and inspection
  // Creates a folder and all its missing parents (no event).
  void AddDirectory(const std::wstring& path);
  // Creates or replaces a file, and its folders (no event).
  void AddFile(const std::wstring& path, std::vector<std::uint8_t> data);
  void AddFile(const std::wstring& path, const std::string& text);
  // The file's contents; absent when it does not exist.
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path) const;
  std::optional<std::string> ReadText(const std::wstring& path) const;
  // Every file path below `folder` (direct and nested).
  std::vector<std::wstring> FilesUnder(const std::wstring& folder) const;
  // Another program writes `bytes` over the file in place, as far as the
  // file's holders let it; false when a lock or a held file refuses it.
  bool WriteAsOtherProgram(const std::wstring& path, const std::string& bytes);

  std::wstring tempPath = L"C:\\Users\\tester\\AppData\\Local\\Temp\\";
  std::wstring tempPath2;                       // GetTempPath2W's answer; empty: the system has none

  // ---- junctions: folders that lead elsewhere. Every path the setup hands
  // the fake is resolved through them level by level, as the system does;
  // a held folder or file keeps the folder it was opened on.
  // Makes `link` (and its missing parents) a junction to `target` (no event).
  void AddJunction(const std::wstring& link, const std::wstring& target);
  // `path` with every junction on it followed (the last level only with
  // `followLast`), spelled as the folders are; the rest as given.
  std::wstring Resolve(const std::wstring& path, bool followLast = true) const;
  std::map<std::wstring, std::wstring> junctions;  // lower-case link path -> target path

  // ---- the user's unelevated programs, acting beside an elevated run
  static constexpr wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  // Folders (lower case) whose whole tree belongs to the user: the user's
  // programs may create, replace, delete and re-point there, but for the
  // folders made with an access list of their own and what lies below them.
  std::set<std::wstring> userTrees;
  // Folders (lower case) in which the user's programs may create new
  // entries, which are then the user's (C:\, ProgramData, Windows\Temp).
  std::set<std::wstring> userMayCreateIn;
  // Whether the user's programs may change the entries of `folder`
  // (resolved): it lies in a user tree below no folder made with an access list.
  bool UserMayChange(const std::wstring& folder) const;
  // Whether the user's programs may add an entry to `folder` (resolved).
  bool UserMayAddTo(const std::wstring& folder) const;
  // Hostile acts of the user's programs; each does nothing and answers
  // false where the folders' owners, access lists or open handles refuse it.
  // Re-points the junction `link` to `target`.
  bool UserRepoint(const std::wstring& link, const std::wstring& target);
  // Turns the folder `path` into a junction to `target` in place (or makes
  // a new junction there).
  bool UserMakeJunction(const std::wstring& path, const std::wstring& target);
  // Puts a file of its own at `path`, replacing what is there.
  bool UserPlantFile(const std::wstring& path, const std::string& bytes);
  // Makes the folder `path` (its missing parents too), owned by the user.
  bool UserMakeFolder(const std::wstring& path);

  // ---- what the run changed: each create, copy, rename, delete and new
  // folder, with the path it really reached (junctions followed).
  struct Change {
    std::wstring what;  // "create", "copy", "move", "delete", "mkdir", "rmdir"
    std::wstring path;  // resolved
  };
  std::vector<Change> changes;
  CallPlan* plan = nullptr;  // counts and fails calls when set
  // Counts a call; true when it must fail.
  bool Fails(const std::wstring& what) { return plan != nullptr && plan->Next(what); }
  std::map<int, std::wstring> specialFolders;   // CSIDL -> path; missing: empty answer
  std::set<std::wstring> locked;                // lower-case paths that cannot be deleted, created or replaced
  // Reads of a held file (lower-case path) that reach this offset or
  // further raise ReadError with failReadCode, as when its medium went away.
  std::map<std::wstring, std::uint64_t> failReadFrom;
  std::uint32_t failReadCode = 55;              // ERROR_DEV_NOT_EXIST
  // Once a file is created below this folder (lower case), every read of a
  // held file fails as above: the medium goes away while files are unpacked.
  std::wstring failReadsOnceCreatedUnder;
  std::atomic<bool> readsFailing{false};
  // The file the program was started from: `runningImage` when set, else
  // whichever file lies at `runningImagePath` when asked.
  std::optional<platform::FileIdentity> runningImage;
  std::wstring runningImagePath = L"C:\\Downloads\\setup.exe";
  // The identity of the file at `path`; absent when there is none.
  std::optional<platform::FileIdentity> IdentityOf(const std::wstring& path) const;
  std::optional<std::size_t> failWriteAfter;    // a write raises once a file would exceed this many bytes
  std::set<std::wstring> reparsePoints;         // lower-case paths of junctions and links (seed the folder too)
  std::map<std::wstring, std::wstring> owners;  // lower-case path -> owner SID; "" : the owner cannot be read
  std::map<std::wstring, std::wstring> accessLists;  // lower-case path -> SDDL of a folder made with one
  std::map<std::wstring, std::wstring> shortPaths;   // lower-case path -> its short form
  std::set<std::wstring> volumeMountPoints;          // lower-case paths of reparse points that mount a volume
  // True, given a file's path, when another program opens the file for
  // writing as soon as our own writing ends: OutputFile::Hold fails then.
  std::function<bool(const std::wstring&)> openedForWritingElsewhere;
  // Runs after a folder was made by CreateDirectoryWithAccess, with its path.
  std::function<void(const std::wstring&)> afterCreateWithAccess;
  static constexpr wchar_t kAdministrators[] = L"S-1-5-32-544";
  // A full disk: counting from 1, the diskFullAtWrite-th write to a path
  // under diskFullVolume (any path when empty) and every later one there
  // raise FileError with ERROR_DISK_FULL, after writing half their bytes.
  // A write is one OutputFile::Write call or one copy.
  std::optional<std::size_t> diskFullAtWrite;
  std::wstring diskFullVolume;
  std::size_t volumeWrites = 0;                 // writes to the volume so far
  // Counts a write to `path`; true when the disk is full for it.
  bool DiskFullFor(const std::wstring& path);

  // Storage, public for the file objects.
  struct File {
    std::wstring path;
    std::shared_ptr<std::vector<std::uint8_t>> data;
    std::uint64_t id = 0;                       // the file's index; a new file gets a new one
  };
  std::uint64_t nextFileId = 1;
  std::map<std::wstring, std::pair<int, bool>> heldFolders_;  // lower path -> (holds, one is exclusive)
  std::map<std::wstring, std::wstring> fileOwners_;            // lower path -> owner set by a user's act
  std::map<std::wstring, File> files_;          // lower path -> file
  std::map<std::wstring, std::wstring> dirs_;   // lower path (no trailing '\') -> path
  std::map<std::wstring, int> held_;            // lower path -> held files open on it
  // Whether a path is locked or held open, so that it cannot be deleted or replaced.
  bool Blocked(const std::wstring& path) const;
  // The entries directly inside the folder `key` (lower case), no junction followed.
  std::vector<platform::FolderEntry> RawEntries(const std::wstring& key) const;
  EventLog& events_;

 private:
  bool ParentExists(const std::wstring& path) const;
  // Makes one folder level at the resolved path; false when it failed or exists.
  bool MakeFolder(const std::wstring& path);
};

// ------------------------------------------------------------- processes

// One started program.
struct Launch {
  std::wstring application;
  std::wstring commandLine;
  std::uint16_t showWindow;
};

// Scripted programs: the first rule whose text occurs in the command line
// decides; without a rule a program starts and exits with 0.
class FakeProcesses : public platform::Processes {
 public:
  explicit FakeProcesses(EventLog& events) : events_(events) {}

  platform::ProcessOutcome StartAndWait(const std::wstring& application, const std::wstring& commandLine,
                                   std::uint16_t showWindow) override;

  struct Rule {
    std::wstring match;                       // substring of the command line
    platform::ProcessOutcome outcome;
    std::function<void()> effect;             // runs when the program "runs"
  };
  // Scripts programs whose command line contains `match` to exit with `code`.
  void ExitWith(const std::wstring& match, std::uint32_t code, std::function<void()> effect = {});
  // Scripts programs whose command line contains `match` to fail to start.
  void FailToStart(const std::wstring& match);

  std::vector<Rule> rules;
  std::vector<Launch> launches;
  // Runs first for every start that is not failed by the plan.
  std::function<void(const Launch&)> onStart;
  CallPlan* plan = nullptr;  // counts and fails calls when set

 private:
  EventLog& events_;
};

// ------------------------------------------------------------- machine

class FakeMachine : public platform::Machine {
 public:
  explicit FakeMachine(EventLog& events) : events_(events) {}

  std::uint32_t PlatformId() override { return platformId; }
  platform::OsVersion Version() override;
  platform::Wow64Answer IsWow64Process() override { return wow64; }
  std::optional<std::vector<std::wstring>> TokenGroupSids() override { return tokenSids; }
  std::optional<bool> LibraryExportsAny(const std::wstring& library,
                                        const std::vector<std::string>& entryPoints) override;
  std::optional<std::uint32_t> ConnectedStateFlags() override { return connectedFlags; }
  bool DebuggerPresent() override { return debugger; }
  std::uint64_t RandomNumber() override;
  bool AdministratorsGroupEnabled() override { return administratorsEnabled; }

  std::uint32_t platformId = 2;
  bool administratorsEnabled = false;                        // an elevated token
  std::optional<platform::OsVersion> version = platform::OsVersion{10, 0};   // absent: the query raises
  platform::Wow64Answer wow64 = platform::Wow64Answer::No;
  std::optional<std::vector<std::wstring>> tokenSids = std::vector<std::wstring>{L"S-1-1-0", L"S-1-5-32-545"};
  std::map<std::wstring, std::set<std::string>> libraries;  // lower-case name -> exports; missing: no load
  std::vector<std::wstring> libraryLoads;                   // every probe, in order
  std::optional<std::uint32_t> connectedFlags = 0x12u;
  bool debugger = false;
  std::deque<std::uint64_t> randomNumbers;                  // taken first; then a counter
  std::uint64_t randomCounter = 0x1234'5678'9ABC'DEF0ull;

 private:
  EventLog& events_;
};

// ------------------------------------------------------------- session

class FakeSession : public platform::Session {
 public:
  explicit FakeSession(EventLog& events) : events_(events) {}

  std::wstring CommandLine() override { return commandLine; }
  std::wstring ModulePath() override { return modulePath; }
  // Upper-cases ASCII and Latin-1 letters, as the system does for them.
  std::wstring UpperCase(const std::wstring& text) override;
  void Sleep(std::uint32_t milliseconds) override;
  // Windows-1252.
  std::wstring AnsiToWide(std::string_view text) override;
  void SetApplicationTitle(const std::wstring& title) override;
  platform::LocalTime Now() override { return now; }
  // The fake clock: moved on by Sleep and by the windows' ProcessMessages.
  std::uint64_t Milliseconds() override { return clock; }
  std::uint16_t UserInterfaceLanguage() override { return userInterfaceLanguage; }

  std::atomic<std::uint64_t> clock{0};
  std::wstring commandLine = L"\"C:\\Downloads\\setup.exe\"";
  std::wstring modulePath = L"C:\\Downloads\\setup.exe";
  std::vector<std::uint32_t> sleeps;
  std::wstring applicationTitle;
  platform::LocalTime now{2026, 3, 4, 9, 5, 7, 42};
  std::uint16_t userInterfaceLanguage = 0x0409;  // English (United States)

 private:
  EventLog& events_;
};

// -------------------------------------------------------- message boxes

// One shown box.
struct Box {
  std::wstring text;
  std::wstring caption;
  std::uint32_t style;
};

class FakeMessageBoxes : public platform::MessageBoxes {
 public:
  explicit FakeMessageBoxes(EventLog& events) : events_(events) {}

  // Records the box; answers with the next scripted answer, else IDOK (1)
  // for an OK box and IDNO (7) for a Yes/No box.
  int Show(const std::wstring& text, const std::wstring& caption, std::uint32_t style) override;

  std::vector<Box> shown;
  std::deque<int> answers;

 private:
  EventLog& events_;
};

// -------------------------------------------------------------- windows

class FakeWindows : public platform::Windows {
 public:
  FakeWindows(EventLog& events, std::atomic<std::uint64_t>& clock) : events_(events), clock_(clock) {}

  bool ShowWelcome(const platform::WelcomeScreen& screen) override;
  std::optional<std::vector<bool>> ShowInstallOptions(const std::wstring& caption, const std::wstring& heading,
                                                      const std::vector<platform::OptionBox>& boxes) override;
  std::optional<std::vector<bool>> ShowDownloads(const platform::DownloadDialogTexts& texts,
                                                 const std::vector<platform::DownloadRow>& rows) override;
  // The progress window records its updates in `progress` and logs
  // "window progress closed" when it goes. Opening is not logged: it happens
  // while another thread may be logging.
  std::unique_ptr<platform::ProgressWindow> OpenProgress(const std::wstring& title) override;
  // Counts the call and yields for a moment; the fake clock stays where
  // the test put it.
  void ProcessMessages(std::uint32_t milliseconds) override;
  // Counts the call.
  void WakeMessageWait() override { ++wakes; }

  // ---- scripted results
  bool welcomeResult = true;
  // Given the boxes, the ticked states after OK, or absent for Cancel.
  // Default: OK with the boxes as they were.
  std::function<std::optional<std::vector<bool>>(const std::vector<platform::OptionBox>&)> optionsAnswer;
  // Given the rows, the ticked states after Download, or absent for Skip.
  // Default: Skip.
  std::function<std::optional<std::vector<bool>>(const std::vector<platform::DownloadRow>&)> downloadsAnswer;

  // ---- recorded
  struct Welcome {
    int width, height;
    std::wstring title, versionLine;
    bool showWineGlass;
    std::wstring confirmName, cancelName;
  };
  std::vector<Welcome> welcomes;
  // The progress window: its title while open (empty: never opened), the
  // clock when it was opened, its updates, and whether it is open now.
  // `open` and `updateCount` may be watched from another thread.
  struct Progress {
    std::wstring title;
    std::uint64_t openedAt = 0;
    std::vector<std::pair<int, std::wstring>> updates;
    std::atomic<int> updateCount{0};
    std::atomic<bool> open{false};
  };
  Progress progress;
  std::atomic<int> messageRounds{0};  // calls of ProcessMessages
  std::atomic<int> wakes{0};          // calls of WakeMessageWait
  struct Options {
    std::wstring caption, heading;
    std::vector<platform::OptionBox> boxes;
  };
  std::vector<Options> options;
  struct Downloads {
    platform::DownloadDialogTexts texts;
    std::vector<platform::DownloadRow> rows;
  };
  std::vector<Downloads> downloads;

 private:
  EventLog& events_;
  std::atomic<std::uint64_t>& clock_;
};

// ------------------------------------------------------------ together

// All fakes with one event log, and the `platform::Platform` that bundles them.
class FakePlatform {
 public:
  FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Makes the machine a 64-bit Windows seen by a 32-bit setup (IsWow64
  // true, registry redirection on), or not.
  void SetWow64(bool on);

  EventLog events;
  CallPlan plan;  // idle until a test sets a failing call or a hook
  FakeRegistry registry{events};
  FakeFileSystem files{events};
  FakeProcesses processes{events};
  FakeMachine machine{events};
  FakeSession session{events};
  FakeMessageBoxes boxes{events};
  FakeWindows windows{events, session.clock};
  platform::Platform platform{registry, files, processes, machine, session, boxes, windows};
};

// Lower-cases A..Z only (for path comparisons).
std::wstring Lower(const std::wstring& text);

}  // namespace setup::fake
