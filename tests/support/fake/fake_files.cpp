// The fake file system: files and folders in memory, with locked paths,
// failing writes and a disk that fills for the error paths.
#include <algorithm>
#include <stdexcept>

#include "fake/fake_platform.h"
#include "platform/wide_text.h"

namespace setup::fake {
namespace {

std::wstring NoTrailingSlash(const std::wstring& path) {
  std::wstring p = path;
  while (p.size() > 1 && p.back() == L'\\') p.pop_back();
  return p;
}

std::wstring ParentOf(const std::wstring& path) {
  std::wstring p = NoTrailingSlash(path);
  auto pos = p.find_last_of(L'\\');
  return pos == std::wstring::npos ? std::wstring() : p.substr(0, pos);
}

bool IsDriveRoot(const std::wstring& path) { return path.size() == 2 && path[1] == L':'; }

// System error codes the fake reports.
constexpr std::uint32_t kFileNotFound = 2;     // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kPathNotFound = 3;     // ERROR_PATH_NOT_FOUND
constexpr std::uint32_t kAccessDenied = 5;     // ERROR_ACCESS_DENIED
constexpr std::uint32_t kWriteFault = 29;      // ERROR_WRITE_FAULT
constexpr std::uint32_t kFileExists = 80;      // ERROR_FILE_EXISTS
constexpr std::uint32_t kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

// The system's texts for the codes above, as Windows words them.
std::wstring SystemText(std::uint32_t code) {
  switch (code) {
    case kFileNotFound:
      return L"The system cannot find the file specified.";
    case kPathNotFound:
      return L"The system cannot find the path specified.";
    case kAccessDenied:
      return L"Access is denied.";
    case kWriteFault:
      return L"The system cannot write to the specified device.";
    case platform::kErrorDiskFull:
      return L"There is not enough space on the disk.";
    case kFileExists:
      return L"The file exists.";
    case kAlreadyExists:
      return L"Cannot create a file when that file already exists.";
    default:
      return {};
  }
}

// Raises what the Win32 layer raises: "<what> "<path>": <text> (error N)".
[[noreturn]] void Fail(const std::string& what, const std::wstring& path, std::uint32_t code) {
  throw platform::FileError(what + " \"" + platform::WideToUtf8(path) + "\": " + platform::WideToUtf8(SystemText(code)) + " (error " +
                           std::to_string(code) + ")",
                       path, code, SystemText(code));
}

// A held file: the contents as they were when it was opened, read at
// offsets; while it lives, its path cannot be deleted or replaced. Reads
// from failReadFrom's offset on fail as a medium that went away does.
class FakeHeldFile : public platform::HeldFile {
 public:
  FakeHeldFile(FakeFileSystem& files, std::wstring path, std::shared_ptr<std::vector<std::uint8_t>> data,
               std::uint64_t id)
      : files_(files), path_(std::move(path)), key_(Lower(path_)), data_(std::move(data)), size_(data_->size()), id_(id) {
    ++files_.held_[key_];
  }
  ~FakeHeldFile() override {
    if (--files_.held_[key_] == 0) files_.held_.erase(key_);
  }
  std::uint64_t Size() override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    const auto fail = files_.failReadFrom.find(key_);
    if (files_.readsFailing || (fail != files_.failReadFrom.end() && offset + out.size() > fail->second))
      throw platform::ReadError("Cannot read " + platform::WideToUtf8(key_) + " at offset " + std::to_string(offset) +
                               ": the device is no longer available",
                           files_.failReadCode);
    if (offset > data_->size() || out.size() > data_->size() - offset)
      throw platform::ReadError("Cannot read " + platform::WideToUtf8(key_) + " at offset " + std::to_string(offset) +
                               ": reached the end of the file",
                           platform::kErrorHandleEof);
    std::copy_n(data_->begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  }
  std::optional<platform::FileIdentity> Identity() override {
    if (files_.Fails(L"HeldFile::Identity")) return std::nullopt;
    return platform::FileIdentity{1, id_};
  }
  std::optional<std::wstring> FinalPath() override {
    if (files_.Fails(L"HeldFile::FinalPath")) return std::nullopt;
    return path_;
  }

 private:
  FakeFileSystem& files_;
  const std::wstring path_;  // where the file lay when it was opened, junctions followed
  const std::wstring key_;
  const std::shared_ptr<std::vector<std::uint8_t>> data_;
  const std::uint64_t size_;
  const std::uint64_t id_;
};

// A file being written; every write lands in the shared contents at once.
// While it is open its path cannot be deleted or replaced, as while it is
// held; Hold hands that block on to the held file at once.
class FakeOutput : public platform::OutputFile {
 public:
  FakeOutput(FakeFileSystem& fs, std::wstring path, std::wstring at, std::shared_ptr<std::vector<std::uint8_t>> data,
             std::uint64_t id)
      : fs_(fs), path_(std::move(path)), at_(std::move(at)), key_(Lower(at_)), data_(std::move(data)), id_(id) {
    ++fs_.held_[key_];
  }
  ~FakeOutput() override { Release(); }
  void Write(std::span<const std::uint8_t> bytes) override {
    if (spent_) throw std::logic_error("Cannot write " + platform::WideToUtf8(path_) + ": it is held");
    if (fs_.Fails(L"OutputFile::Write " + path_)) Fail("Cannot write file", path_, platform::kErrorDiskFull);
    if (fs_.DiskFullFor(path_)) {
      data_->insert(data_->end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
      Fail("Cannot write file", path_, platform::kErrorDiskFull);
    }
    if (fs_.failWriteAfter && data_->size() + bytes.size() > *fs_.failWriteAfter) {
      Fail("Cannot write file", path_, kWriteFault);
    }
    data_->insert(data_->end(), bytes.begin(), bytes.end());
  }
  std::unique_ptr<platform::HeldFile> Hold() override {
    if (spent_) throw std::logic_error("Cannot hold " + platform::WideToUtf8(path_) + " twice");
    const bool refused = fs_.Fails(L"OutputFile::Hold " + path_) ||
                         (fs_.openedForWritingElsewhere && fs_.openedForWritingElsewhere(at_));
    std::unique_ptr<platform::HeldFile> held;
    if (!refused) held = std::make_unique<FakeHeldFile>(fs_, at_, data_, id_);
    Release();
    if (!held) throw std::runtime_error("cannot hold " + platform::WideToUtf8(path_) + " for reading only: sharing violation");
    return held;
  }

 private:
  void Release() {
    if (spent_) return;
    spent_ = true;
    if (--fs_.held_[key_] == 0) fs_.held_.erase(key_);
  }

  FakeFileSystem& fs_;
  const std::wstring path_;  // as the caller named it
  const std::wstring at_;    // where the file lies, junctions followed
  const std::wstring key_;
  const std::shared_ptr<std::vector<std::uint8_t>> data_;
  const std::uint64_t id_;
  bool spent_ = false;  // closed, or handed on by Hold
};

// A held folder: counted in the file system while it lives; it stays the
// folder it was opened on, whatever junction is set on it or above it.
class FakeHeldFolder : public platform::HeldFolder {
 public:
  FakeHeldFolder(FakeFileSystem& files, std::wstring key, bool exclusive)
      : files_(files), key_(std::move(key)), exclusive_(exclusive) {
    auto& [holds, anyExclusive] = files_.heldFolders_[key_];
    ++holds;
    anyExclusive = anyExclusive || exclusive;
  }
  ~FakeHeldFolder() override {
    auto it = files_.heldFolders_.find(key_);
    if (--it->second.first == 0) files_.heldFolders_.erase(it);
    if (deleteOnClose_ && files_.dirs_.count(key_) && !files_.heldFolders_.count(key_) &&
        files_.RawEntries(key_).empty()) {
      files_.changes.push_back({L"rmdir", files_.dirs_[key_]});
      files_.dirs_.erase(key_);
      files_.reparsePoints.erase(key_);
      files_.junctions.erase(key_);
    }
  }
  std::optional<std::wstring> FinalPath() override {
    if (files_.Fails(L"HeldFolder::FinalPath")) return std::nullopt;
    const auto it = files_.dirs_.find(key_);
    if (it == files_.dirs_.end()) return std::nullopt;
    return it->second;
  }
  bool IsReparsePoint() override {
    if (files_.Fails(L"HeldFolder::IsReparsePoint")) return true;
    return files_.reparsePoints.count(key_) > 0;
  }
  std::vector<platform::FolderEntry> List() override {
    if (files_.Fails(L"HeldFolder::List")) return {};
    return files_.RawEntries(key_);
  }
  bool DeleteEntry(const std::wstring& name) override {
    if (files_.Fails(L"HeldFolder::DeleteEntry " + name)) return false;
    const auto folder = files_.dirs_.find(key_);
    if (folder == files_.dirs_.end()) return false;
    // The entry is opened by its path below the folder, so a junction set
    // on the folder is followed on the way; its final path must then still
    // lie in the held folder.
    const std::wstring entry = files_.Resolve(folder->second + L"\\" + name, false);
    if (Lower(ParentOf(entry)) != key_) return false;
    const std::wstring entryKey = Lower(entry);
    if (!files_.files_.count(entryKey) || files_.Blocked(entry)) return false;
    files_.files_.erase(entryKey);
    files_.changes.push_back({L"delete", entry});
    return true;
  }
  bool DeleteWhenReleased() override {
    if (files_.Fails(L"HeldFolder::DeleteWhenReleased")) return false;
    if (!exclusive_) return false;
    deleteOnClose_ = true;
    return true;
  }

 private:
  FakeFileSystem& files_;
  const std::wstring key_;
  const bool exclusive_;
  bool deleteOnClose_ = false;
};

}  // namespace

bool CallPlan::Next(const std::wstring& what) {
  if (inHook_) return false;
  ++calls;
  if (record) names.push_back(what);
  if (beforeCall) {
    inHook_ = true;
    beforeCall(calls);
    inHook_ = false;
  }
  return failAt && *failAt == calls;
}

std::wstring FakeFileSystem::Resolve(const std::wstring& path, bool followLast) const {
  const std::wstring p = NoTrailingSlash(path);
  std::vector<std::wstring> levels;
  for (std::size_t start = 0;;) {
    const std::size_t end = p.find(L'\\', start);
    levels.push_back(p.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  std::wstring resolved;
  int hops = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    resolved = i == 0 ? levels[0] : resolved + L"\\" + levels[i];
    if (i + 1 == levels.size() && !followLast) break;
    const auto junction = junctions.find(Lower(resolved));
    if (junction != junctions.end() && ++hops < 32) resolved = Resolve(junction->second, true);
  }
  return resolved;
}

std::vector<platform::FolderEntry> FakeFileSystem::RawEntries(const std::wstring& key) const {
  const std::wstring prefix = key + L"\\";
  std::vector<platform::FolderEntry> entries;
  const auto direct = [&](const std::wstring& other) {
    return other.size() > prefix.size() && other.compare(0, prefix.size(), prefix) == 0 &&
           other.find(L'\\', prefix.size()) == std::wstring::npos;
  };
  for (const auto& [other, path] : dirs_) {
    if (direct(other)) entries.push_back({path.substr(prefix.size()), true, reparsePoints.count(other) > 0});
  }
  for (const auto& [other, file] : files_) {
    if (direct(other)) entries.push_back({file.path.substr(prefix.size()), false, reparsePoints.count(other) > 0});
  }
  return entries;
}

void FakeFileSystem::AddJunction(const std::wstring& link, const std::wstring& target) {
  const std::wstring p = NoTrailingSlash(link);
  AddDirectory(p);
  reparsePoints.insert(Lower(p));
  junctions[Lower(p)] = NoTrailingSlash(target);
}

bool FakeFileSystem::UserMayChange(const std::wstring& folder) const {
  for (std::wstring key = Lower(NoTrailingSlash(folder)); !key.empty(); key = ParentOf(key)) {
    if (accessLists.count(key)) return false;
    const auto owner = fileOwners_.find(key);
    if (userTrees.count(key) || (owner != fileOwners_.end() && owner->second == kUser)) return true;
    if (IsDriveRoot(key)) break;
  }
  return false;
}

bool FakeFileSystem::UserMayAddTo(const std::wstring& folder) const {
  return UserMayChange(folder) || userMayCreateIn.count(Lower(NoTrailingSlash(folder))) > 0;
}

bool FakeFileSystem::UserRepoint(const std::wstring& link, const std::wstring& target) {
  const std::wstring at = Resolve(link, false);
  const std::wstring key = Lower(at);
  if (!junctions.count(key)) return false;
  const auto owner = fileOwners_.find(key);
  if (!UserMayChange(ParentOf(at)) && (owner == fileOwners_.end() || owner->second != kUser)) return false;
  junctions[key] = NoTrailingSlash(target);
  return true;
}

bool FakeFileSystem::UserMakeJunction(const std::wstring& path, const std::wstring& target) {
  const std::wstring at = Resolve(path, false);
  const std::wstring key = Lower(at);
  if (files_.count(key)) return false;
  if (dirs_.count(key)) {
    // Setting a reparse point on a folder takes the right to change it,
    // which holding the folder open does not take away.
    if (!UserMayChange(at)) return false;
  } else {
    if (!UserMayAddTo(ParentOf(at)) || !dirs_.count(Lower(ParentOf(at)))) return false;
    dirs_[key] = at;
    fileOwners_[key] = kUser;
  }
  reparsePoints.insert(key);
  junctions[key] = NoTrailingSlash(target);
  return true;
}

bool FakeFileSystem::UserPlantFile(const std::wstring& path, const std::string& bytes) {
  const std::wstring at = Resolve(path, true);
  const std::wstring key = Lower(at);
  const std::wstring parent = ParentOf(at);
  if (!dirs_.count(Lower(parent)) && !IsDriveRoot(parent)) return false;
  if (files_.count(key) ? !UserMayChange(parent) : !UserMayAddTo(parent)) return false;
  if (Blocked(at) || dirs_.count(key)) return false;
  files_[key] = {at, std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), nextFileId++};
  fileOwners_[key] = kUser;
  return true;
}

bool FakeFileSystem::UserMakeFolder(const std::wstring& path) {
  const std::wstring at = Resolve(path, true);
  const std::wstring key = Lower(at);
  if (dirs_.count(key) || IsDriveRoot(at)) return true;
  const std::wstring parent = ParentOf(at);
  if (parent.empty() || !UserMakeFolder(parent)) return false;
  if (files_.count(key) || !UserMayAddTo(Resolve(parent))) return false;
  dirs_[key] = at;
  fileOwners_[key] = kUser;
  return true;
}

bool FakeFileSystem::Blocked(const std::wstring& path) const {
  return locked.count(Lower(path)) > 0 || held_.count(Lower(path)) > 0;
}

bool FakeFileSystem::ParentExists(const std::wstring& path) const {
  std::wstring parent = ParentOf(path);
  if (parent.empty()) return false;
  return IsDriveRoot(parent) || dirs_.count(Lower(parent)) > 0;
}

bool FakeFileSystem::DiskFullFor(const std::wstring& path) {
  if (!diskFullAtWrite) return false;
  const std::wstring volume = Lower(NoTrailingSlash(diskFullVolume));
  const std::wstring lower = Lower(path);
  if (!volume.empty() && lower.compare(0, volume.size() + 1, volume + L"\\") != 0) return false;
  return ++volumeWrites >= *diskFullAtWrite;
}

bool FakeFileSystem::FileExists(const std::wstring& path) {
  if (Fails(L"FileExists " + path)) return false;
  return files_.count(Lower(Resolve(path))) > 0;
}

bool FakeFileSystem::DirectoryExists(const std::wstring& path) {
  if (Fails(L"DirectoryExists " + path)) return false;
  const std::wstring p = Resolve(path);
  return IsDriveRoot(p) || dirs_.count(Lower(p)) > 0;
}

bool FakeFileSystem::DeleteFile(const std::wstring& path) {
  events_.push_back(L"delete file " + path);
  if (Fails(L"DeleteFile " + path)) return false;
  const std::wstring p = Resolve(path);
  if (Blocked(p) || !files_.count(Lower(p))) return false;
  files_.erase(Lower(p));
  changes.push_back({L"delete", p});
  return true;
}

std::unique_ptr<platform::OutputFile> FakeFileSystem::CreateFile(const std::wstring& path) {
  events_.push_back(L"create file " + path);
  if (Fails(L"CreateFile " + path)) Fail("Cannot create file", path, kAccessDenied);
  const std::wstring p = path.empty() || path.back() == L'\\' ? path : Resolve(path);
  if (p.empty() || p.back() == L'\\' || Blocked(p) || !ParentExists(p) || dirs_.count(Lower(p))) {
    Fail("Cannot create file", path, ParentExists(p) ? kAccessDenied : kPathNotFound);
  }
  auto data = std::make_shared<std::vector<std::uint8_t>>();
  const std::uint64_t id = nextFileId++;
  files_[Lower(p)] = {p, data, id};
  changes.push_back({L"create", p});
  if (!failReadsOnceCreatedUnder.empty() && Lower(p).starts_with(failReadsOnceCreatedUnder)) readsFailing = true;
  return std::make_unique<FakeOutput>(*this, path, p, data, id);
}

void FakeFileSystem::CopyToNewFile(const std::wstring& fromPath, const std::wstring& toPath) {
  events_.push_back(L"copy " + fromPath + L" -> " + toPath);
  if (Fails(L"CopyToNewFile " + toPath)) Fail("Cannot copy to", toPath, kAccessDenied);
  const std::wstring from = Resolve(fromPath);
  const std::wstring to = Resolve(toPath);
  auto src = files_.find(Lower(from));
  if (src == files_.end()) Fail("Cannot copy file", fromPath, kFileNotFound);
  if (!ParentExists(to)) Fail("Cannot copy to", toPath, kPathNotFound);
  if (Blocked(to)) Fail("Cannot copy to", toPath, kAccessDenied);
  if (files_.count(Lower(to))) Fail("Cannot copy to", toPath, kFileExists);
  const std::vector<std::uint8_t>& bytes = *src->second.data;
  changes.push_back({L"copy", to});
  if (DiskFullFor(to)) {
    files_[Lower(to)] = {to,
                         std::make_shared<std::vector<std::uint8_t>>(
                             bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)),
                         nextFileId++};
    Fail("Cannot copy to", toPath, platform::kErrorDiskFull);
  }
  files_[Lower(to)] = {to, std::make_shared<std::vector<std::uint8_t>>(bytes), nextFileId++};
}

void FakeFileSystem::MoveFile(const std::wstring& fromPath, const std::wstring& toPath, bool replace) {
  events_.push_back(L"move " + fromPath + L" -> " + toPath + (replace ? L" (replace)" : L""));
  if (Fails(L"MoveFile " + toPath)) Fail("Cannot rename to", toPath, kAccessDenied);
  const std::wstring from = Resolve(fromPath);
  const std::wstring to = Resolve(toPath);
  auto src = files_.find(Lower(from));
  if (src == files_.end()) Fail("Cannot rename", fromPath, kFileNotFound);
  if (!ParentExists(to)) Fail("Cannot rename to", toPath, kPathNotFound);
  if (Blocked(to) || Blocked(from) || dirs_.count(Lower(to)))
    Fail("Cannot rename to", toPath, kAccessDenied);
  if (!replace && files_.count(Lower(to))) Fail("Cannot rename to", toPath, kAlreadyExists);
  File moved{to, src->second.data, src->second.id};
  files_.erase(src);
  files_[Lower(to)] = moved;
  changes.push_back({L"move", to});
}

bool FakeFileSystem::MakeFolder(const std::wstring& path) {
  const std::wstring p = Resolve(path);
  if (p.empty() || DirectoryExists(p) || files_.count(Lower(p)) || !ParentExists(p) || locked.count(Lower(p))) {
    return false;
  }
  dirs_[Lower(p)] = p;
  changes.push_back({L"mkdir", p});
  return true;
}

bool FakeFileSystem::CreateDirectory(const std::wstring& path) {
  events_.push_back(L"mkdir " + NoTrailingSlash(path));
  if (Fails(L"CreateDirectory " + path)) return false;
  return MakeFolder(path);
}

bool FakeFileSystem::RemoveDirectory(const std::wstring& path) {
  std::wstring p = NoTrailingSlash(path);
  events_.push_back(L"rmdir " + p);
  if (Fails(L"RemoveDirectory " + path)) return false;
  p = Resolve(p, false);
  std::wstring key = Lower(p);
  if (!dirs_.count(key) || heldFolders_.count(key)) return false;
  if (!junctions.count(key) && !RawEntries(key).empty()) return false;
  dirs_.erase(key);
  reparsePoints.erase(key);
  junctions.erase(key);
  changes.push_back({L"rmdir", p});
  return true;
}

std::unique_ptr<platform::HeldFile> FakeFileSystem::OpenHeld(const std::wstring& path) {
  events_.push_back(L"open held file " + path);
  if (Fails(L"OpenHeld " + path)) throw std::runtime_error("cannot open " + platform::WideToUtf8(path) + ": sharing violation");
  auto it = files_.find(Lower(Resolve(path)));
  if (it == files_.end()) throw std::runtime_error("cannot open " + platform::WideToUtf8(path));
  return std::make_unique<FakeHeldFile>(*this, it->second.path, it->second.data, it->second.id);
}

std::optional<platform::FileIdentity> FakeFileSystem::RunningImageIdentity() {
  if (Fails(L"RunningImageIdentity")) return std::nullopt;
  if (runningImage) return *runningImage;
  return IdentityOf(runningImagePath);
}

std::optional<platform::FileIdentity> FakeFileSystem::IdentityOf(const std::wstring& path) const {
  auto it = files_.find(Lower(Resolve(path)));
  if (it == files_.end()) return std::nullopt;
  return platform::FileIdentity{1, it->second.id};
}

std::wstring FakeFileSystem::TempPath() {
  if (Fails(L"TempPath")) return {};
  return tempPath;
}

std::wstring FakeFileSystem::TempPath2() {
  if (Fails(L"TempPath2")) return {};
  return tempPath2;
}

std::wstring FakeFileSystem::SpecialFolder(int csidl) {
  if (Fails(L"SpecialFolder")) return {};
  auto it = specialFolders.find(csidl);
  return it == specialFolders.end() ? std::wstring() : it->second;
}

bool FakeFileSystem::IsReparsePoint(const std::wstring& path) {
  if (Fails(L"IsReparsePoint " + path)) return false;
  return reparsePoints.count(Lower(Resolve(path, false))) > 0;
}

std::optional<std::wstring> FakeFileSystem::OwnerSid(const std::wstring& path) {
  if (Fails(L"OwnerSid " + path)) return std::nullopt;
  const std::wstring key = Lower(Resolve(path, false));
  if (const auto owner = owners.find(key); owner != owners.end()) {
    if (owner->second.empty()) return std::nullopt;
    return owner->second;
  }
  if (!dirs_.count(key) && !files_.count(key)) return std::nullopt;
  if (const auto owner = fileOwners_.find(key); owner != fileOwners_.end()) return owner->second;
  return std::wstring(kAdministrators);
}

bool FakeFileSystem::CreateDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) {
  events_.push_back(L"mkdir " + NoTrailingSlash(path));
  if (Fails(L"CreateDirectoryWithAccess " + path)) return false;
  if (!MakeFolder(path)) return false;
  accessLists[Lower(Resolve(path))] = sddl;
  if (afterCreateWithAccess) afterCreateWithAccess(NoTrailingSlash(path));
  return true;
}

std::unique_ptr<platform::HeldFolder> FakeFileSystem::HoldFolder(const std::wstring& path, bool exclusive) {
  events_.push_back(std::wstring(exclusive ? L"hold folder exclusively " : L"hold folder ") + NoTrailingSlash(path));
  if (Fails(L"HoldFolder " + path)) return nullptr;
  const std::wstring key = Lower(Resolve(path, false));
  if (!dirs_.count(key)) return nullptr;
  if (const auto held = heldFolders_.find(key); held != heldFolders_.end() && (exclusive || held->second.second))
    return nullptr;
  return std::make_unique<FakeHeldFolder>(*this, key, exclusive);
}

std::vector<platform::FolderEntry> FakeFileSystem::ListFolder(const std::wstring& folder) {
  if (Fails(L"ListFolder " + folder)) return {};
  return RawEntries(Lower(Resolve(folder)));
}

std::wstring FakeFileSystem::ShortPath(const std::wstring& path) {
  if (Fails(L"ShortPath " + path)) return {};
  const auto it = shortPaths.find(Lower(path));
  return it == shortPaths.end() ? std::wstring() : it->second;
}

bool FakeFileSystem::IsVolumeMountPoint(const std::wstring& path) {
  if (Fails(L"IsVolumeMountPoint " + path)) return false;
  return volumeMountPoints.count(Lower(Resolve(path, false))) > 0;
}

bool FakeFileSystem::WriteAsOtherProgram(const std::wstring& path, const std::string& bytes) {
  auto it = files_.find(Lower(path));
  if (it == files_.end() || Blocked(path)) return false;
  it->second.data->assign(bytes.begin(), bytes.end());
  return true;
}

void FakeFileSystem::AddDirectory(const std::wstring& path) {
  std::wstring p = NoTrailingSlash(path);
  if (p.empty() || IsDriveRoot(p)) return;
  AddDirectory(ParentOf(p));
  dirs_[Lower(p)] = p;
}

void FakeFileSystem::AddFile(const std::wstring& path, std::vector<std::uint8_t> data) {
  AddDirectory(ParentOf(path));
  files_[Lower(path)] = {path, std::make_shared<std::vector<std::uint8_t>>(std::move(data)), nextFileId++};
}

void FakeFileSystem::AddFile(const std::wstring& path, const std::string& text) {
  AddFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::optional<std::vector<std::uint8_t>> FakeFileSystem::Read(const std::wstring& path) const {
  auto it = files_.find(Lower(path));
  if (it == files_.end()) return std::nullopt;
  return *it->second.data;
}

std::optional<std::string> FakeFileSystem::ReadText(const std::wstring& path) const {
  auto data = Read(path);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::vector<std::wstring> FakeFileSystem::FilesUnder(const std::wstring& folder) const {
  std::wstring prefix = Lower(NoTrailingSlash(folder)) + L"\\";
  std::vector<std::wstring> out;
  for (const auto& f : files_) {
    if (f.first.compare(0, prefix.size(), prefix) == 0) out.push_back(f.second.path);
  }
  return out;
}

}  // namespace setup::fake
