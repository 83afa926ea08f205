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
  throw platform::FileError(what + " \"" + WideToUtf8(path) + "\": " + WideToUtf8(SystemText(code)) + " (error " +
                           std::to_string(code) + ")",
                       path, code, SystemText(code));
}

// A file being written; every write lands in the shared contents at once.
class FakeOutput : public platform::OutputFile {
 public:
  FakeOutput(FakeFileSystem& fs, std::wstring path, std::shared_ptr<std::vector<std::uint8_t>> data,
             std::uint64_t id)
      : fs_(fs), path_(std::move(path)), data_(std::move(data)), id_(id) {}
  platform::FileIdentity Identity() override { return {1, id_}; }
  void Write(std::span<const std::uint8_t> bytes) override {
    if (fs_.DiskFullFor(path_)) {
      data_->insert(data_->end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
      Fail("Cannot write file", path_, platform::kErrorDiskFull);
    }
    if (fs_.failWriteAfter && data_->size() + bytes.size() > *fs_.failWriteAfter) {
      Fail("Cannot write file", path_, kWriteFault);
    }
    data_->insert(data_->end(), bytes.begin(), bytes.end());
  }

 private:
  FakeFileSystem& fs_;
  std::wstring path_;
  std::shared_ptr<std::vector<std::uint8_t>> data_;
  std::uint64_t id_;
};

// A held file: the contents as they were when it was opened, read at
// offsets; while it lives, its path cannot be deleted or replaced. Reads
// from failReadFrom's offset on fail as a medium that went away does.
class FakeHeldFile : public platform::HeldFile {
 public:
  FakeHeldFile(FakeFileSystem& files, std::wstring key, std::shared_ptr<std::vector<std::uint8_t>> data,
               std::uint64_t id)
      : files_(files), key_(std::move(key)), data_(std::move(data)), size_(data_->size()), id_(id) {
    ++files_.held_[key_];
  }
  ~FakeHeldFile() override {
    if (--files_.held_[key_] == 0) files_.held_.erase(key_);
  }
  std::uint64_t Size() override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    const auto fail = files_.failReadFrom.find(key_);
    if (files_.readsFailing || (fail != files_.failReadFrom.end() && offset + out.size() > fail->second))
      throw platform::ReadError("Cannot read " + WideToUtf8(key_) + " at offset " + std::to_string(offset) +
                               ": the device is no longer available",
                           files_.failReadCode);
    if (offset > data_->size() || out.size() > data_->size() - offset)
      throw platform::ReadError("Cannot read " + WideToUtf8(key_) + " at offset " + std::to_string(offset) +
                               ": reached the end of the file",
                           platform::kErrorHandleEof);
    std::copy_n(data_->begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  }
  std::optional<platform::FileIdentity> Identity() override { return platform::FileIdentity{1, id_}; }

 private:
  FakeFileSystem& files_;
  const std::wstring key_;
  const std::shared_ptr<std::vector<std::uint8_t>> data_;
  const std::uint64_t size_;
  const std::uint64_t id_;
};

// A held folder: counted in the file system while it lives.
class FakeHeldFolder : public platform::HeldFolder {
 public:
  FakeHeldFolder(FakeFileSystem& files, std::wstring key, bool exclusive)
      : files_(files), key_(std::move(key)) {
    auto& [holds, anyExclusive] = files_.heldFolders_[key_];
    ++holds;
    anyExclusive = anyExclusive || exclusive;
  }
  ~FakeHeldFolder() override {
    auto it = files_.heldFolders_.find(key_);
    if (--it->second.first == 0) files_.heldFolders_.erase(it);
  }

 private:
  FakeFileSystem& files_;
  const std::wstring key_;
};

}  // namespace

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

bool FakeFileSystem::FileExists(const std::wstring& path) { return files_.count(Lower(path)) > 0; }

bool FakeFileSystem::DirectoryExists(const std::wstring& path) {
  std::wstring p = NoTrailingSlash(path);
  return IsDriveRoot(p) || dirs_.count(Lower(p)) > 0;
}

bool FakeFileSystem::DeleteFile(const std::wstring& path) {
  events_.push_back(L"delete file " + path);
  if (Blocked(path) || !files_.count(Lower(path))) return false;
  files_.erase(Lower(path));
  return true;
}

std::unique_ptr<platform::OutputFile> FakeFileSystem::CreateFile(const std::wstring& path) {
  events_.push_back(L"create file " + path);
  if (path.empty() || path.back() == L'\\' || Blocked(path) || !ParentExists(path) ||
      dirs_.count(Lower(path))) {
    Fail("Cannot create file", path, ParentExists(path) ? kAccessDenied : kPathNotFound);
  }
  auto data = std::make_shared<std::vector<std::uint8_t>>();
  const std::uint64_t id = nextFileId++;
  files_[Lower(path)] = {path, data, id};
  if (!failReadsOnceCreatedUnder.empty() && Lower(path).starts_with(failReadsOnceCreatedUnder)) readsFailing = true;
  return std::make_unique<FakeOutput>(*this, path, data, id);
}

void FakeFileSystem::CopyToNewFile(const std::wstring& from, const std::wstring& to) {
  events_.push_back(L"copy " + from + L" -> " + to);
  auto src = files_.find(Lower(from));
  if (src == files_.end()) Fail("Cannot copy file", from, kFileNotFound);
  if (!ParentExists(to)) Fail("Cannot copy to", to, kPathNotFound);
  if (Blocked(to)) Fail("Cannot copy to", to, kAccessDenied);
  if (files_.count(Lower(to))) Fail("Cannot copy to", to, kFileExists);
  const std::vector<std::uint8_t>& bytes = *src->second.data;
  if (DiskFullFor(to)) {
    files_[Lower(to)] = {to,
                         std::make_shared<std::vector<std::uint8_t>>(
                             bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)),
                         nextFileId++};
    Fail("Cannot copy to", to, platform::kErrorDiskFull);
  }
  files_[Lower(to)] = {to, std::make_shared<std::vector<std::uint8_t>>(bytes), nextFileId++};
}

void FakeFileSystem::MoveFile(const std::wstring& from, const std::wstring& to, bool replace) {
  events_.push_back(L"move " + from + L" -> " + to + (replace ? L" (replace)" : L""));
  auto src = files_.find(Lower(from));
  if (src == files_.end()) Fail("Cannot rename", from, kFileNotFound);
  if (!ParentExists(to)) Fail("Cannot rename to", to, kPathNotFound);
  if (Blocked(to) || Blocked(from) || dirs_.count(Lower(to)))
    Fail("Cannot rename to", to, kAccessDenied);
  if (!replace && files_.count(Lower(to))) Fail("Cannot rename to", to, kAlreadyExists);
  File moved{to, src->second.data, src->second.id};
  files_.erase(src);
  files_[Lower(to)] = moved;
}

bool FakeFileSystem::CreateDirectory(const std::wstring& path) {
  std::wstring p = NoTrailingSlash(path);
  events_.push_back(L"mkdir " + p);
  if (p.empty() || DirectoryExists(p) || files_.count(Lower(p)) || !ParentExists(p) || locked.count(Lower(p))) {
    return false;
  }
  dirs_[Lower(p)] = p;
  return true;
}

bool FakeFileSystem::RemoveDirectory(const std::wstring& path) {
  std::wstring p = NoTrailingSlash(path);
  events_.push_back(L"rmdir " + p);
  std::wstring key = Lower(p);
  if (!dirs_.count(key) || heldFolders_.count(key)) return false;
  std::wstring prefix = key + L"\\";
  for (const auto& f : files_) {
    if (f.first.compare(0, prefix.size(), prefix) == 0) return false;
  }
  for (const auto& d : dirs_) {
    if (d.first.compare(0, prefix.size(), prefix) == 0) return false;
  }
  dirs_.erase(key);
  return true;
}

std::unique_ptr<platform::HeldFile> FakeFileSystem::OpenHeld(const std::wstring& path) {
  if (beforeOpenHeld) beforeOpenHeld(path);
  events_.push_back(L"open held file " + path);
  auto it = files_.find(Lower(path));
  if (it == files_.end()) throw std::runtime_error("cannot open " + WideToUtf8(path));
  return std::make_unique<FakeHeldFile>(*this, Lower(path), it->second.data, it->second.id);
}

std::optional<platform::FileIdentity> FakeFileSystem::RunningImageIdentity() {
  if (runningImage) return *runningImage;
  return IdentityOf(runningImagePath);
}

std::optional<platform::FileIdentity> FakeFileSystem::IdentityOf(const std::wstring& path) const {
  auto it = files_.find(Lower(path));
  if (it == files_.end()) return std::nullopt;
  return platform::FileIdentity{1, it->second.id};
}

std::wstring FakeFileSystem::SpecialFolder(int csidl) {
  auto it = specialFolders.find(csidl);
  return it == specialFolders.end() ? std::wstring() : it->second;
}

bool FakeFileSystem::IsReparsePoint(const std::wstring& path) {
  return reparsePoints.count(Lower(NoTrailingSlash(path))) > 0;
}

std::optional<std::wstring> FakeFileSystem::OwnerSid(const std::wstring& path) {
  const std::wstring key = Lower(NoTrailingSlash(path));
  if (const auto owner = owners.find(key); owner != owners.end()) {
    if (owner->second.empty()) return std::nullopt;
    return owner->second;
  }
  if (!dirs_.count(key) && !files_.count(key)) return std::nullopt;
  return std::wstring(kAdministrators);
}

bool FakeFileSystem::CreateDirectoryWithAccess(const std::wstring& path, const std::wstring& sddl) {
  if (!CreateDirectory(path)) return false;
  accessLists[Lower(NoTrailingSlash(path))] = sddl;
  if (afterCreateWithAccess) afterCreateWithAccess(NoTrailingSlash(path));
  return true;
}

std::unique_ptr<platform::HeldFolder> FakeFileSystem::HoldFolder(const std::wstring& path, bool exclusive) {
  const std::wstring key = Lower(NoTrailingSlash(path));
  events_.push_back(std::wstring(exclusive ? L"hold folder exclusively " : L"hold folder ") + NoTrailingSlash(path));
  if (!dirs_.count(key)) return nullptr;
  if (const auto held = heldFolders_.find(key); held != heldFolders_.end() && (exclusive || held->second.second))
    return nullptr;
  return std::make_unique<FakeHeldFolder>(*this, key, exclusive);
}

std::vector<platform::FolderEntry> FakeFileSystem::ListFolder(const std::wstring& folder) {
  const std::wstring prefix = Lower(NoTrailingSlash(folder)) + L"\\";
  std::vector<platform::FolderEntry> entries;
  const auto direct = [&](const std::wstring& key) {
    return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
           key.find(L'\\', prefix.size()) == std::wstring::npos;
  };
  for (const auto& [key, path] : dirs_) {
    if (direct(key)) entries.push_back({path.substr(prefix.size()), true, reparsePoints.count(key) > 0});
  }
  for (const auto& [key, file] : files_) {
    if (direct(key)) entries.push_back({file.path.substr(prefix.size()), false, reparsePoints.count(key) > 0});
  }
  return entries;
}

std::wstring FakeFileSystem::ShortPath(const std::wstring& path) {
  const auto it = shortPaths.find(Lower(path));
  return it == shortPaths.end() ? std::wstring() : it->second;
}

bool FakeFileSystem::IsVolumeMountPoint(const std::wstring& path) {
  return volumeMountPoints.count(Lower(NoTrailingSlash(path))) > 0;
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
