// Unpacking of the package's files into the unpack folder, stored or
// bzip2-packed, and their deletion at the end of the run (see unpack.h).
#include "install/unpack.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "install/unpack_progress.h"
#include "install/unpacked_file_changed.h"
#include "package/bzip2_reader.h"
#include "package/errors.h"
#include "package/package_reader.h"
#include "package/parallel_bzip2.h"
#include "package/setup_file_source.h"
#include "platform/step_log.h"
#include "platform/wide_text.h"

namespace setup::install {
namespace {

// Bytes written or decompressed per request.
constexpr std::size_t kChunkSize = package::Bzip2Reader::kRequestSize;

// The setup file as the package code reads it: through the held file, or
// an empty file when none is held.
class SetupBytes {
 public:
  explicit SetupBytes(platform::HeldFile* file) {
    if (file) held_.emplace(*file);
  }
  const package::ByteSource& Get() const {
    if (held_) return *held_;
    return empty_;
  }

 private:
  std::optional<package::SetupFileSource> held_;
  package::SpanSource empty_{std::span<const std::uint8_t>{}};
};

// Where a file table entry is unpacked: the folder followed directly by the
// entry's name, unaltered.
std::wstring UnpackedPath(platform::Session& session, const std::wstring& folder, const package::TFilesEntry& entry) {
  return folder + session.AnsiToWide(entry.Name.bytes());
}

// The files being unpacked: the platform, the target and the files held so far.
struct Unpacking {
  platform::Platform& os;
  const UnpackTarget& target;
  HeldFiles& held;
};

// A file being unpacked: its path, and the file open for writing, kept
// open once complete until it is held.
struct WrittenFile {
  std::wstring path;
  std::unique_ptr<platform::OutputFile> file;
};

// Writes a packed file's decoded bytes to its target and reports them; a
// restart empties the target by creating it anew and reports the file as
// started again. The file stays open in `written` when the sink goes.
class FileSink : public package::DecodedSink {
 public:
  FileSink(const Unpacking& unpacking, WrittenFile& written, UnpackProgress* progress, std::size_t index)
      : unpacking_(unpacking), written_(written), progress_(progress), index_(index) {
    Create();
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    written_.file->Write(bytes);
    if (progress_) progress_->BytesWritten(bytes.size());
  }
  void Restart() override {
    written_.file.reset();
    Create();
  }

 private:
  void Create() {
    if (progress_) progress_->FileStarted(index_);
    written_.file = CreateUnpackedFile(unpacking_.os.files, unpacking_.held, written_.path);
  }

  const Unpacking& unpacking_;
  WrittenFile& written_;
  UnpackProgress* const progress_;
  const std::size_t index_;
};

// Opens each packed file's sink in table order, as the decoding of the run
// reaches it; the file before it is complete by then, and is held at once.
// HoldLast holds the last one. A file not held is closed when this goes,
// also on errors.
class FileSinks : public package::DecodedSinkOpener {
 public:
  FileSinks(const Unpacking& unpacking, UnpackProgress* progress) : unpacking_(unpacking), progress_(progress) {}
  std::unique_ptr<package::DecodedSink> Open(std::size_t index) override {
    HoldLast();
    last_ = WrittenFile{UnpackedPath(unpacking_.os.session, unpacking_.target.folder, unpacking_.target.files[index]), {}};
    return std::make_unique<FileSink>(unpacking_, *last_, progress_, index);
  }
  // Holds the file opened last, once its sink is gone.
  void HoldLast() {
    if (!last_) return;
    WrittenFile done = std::move(*last_);
    last_.reset();
    HoldUnpackedFile(unpacking_.held, done.path, std::move(done.file), unpacking_.target.checkFinalPaths);
  }

 private:
  const Unpacking& unpacking_;
  UnpackProgress* const progress_;
  std::optional<WrittenFile> last_;
};

}  // namespace

void UnpackStoredFiles(platform::Platform& os, platform::HeldFile* setupFile, const UnpackTarget& target, HeldFiles& held,
                       UnpackProgress* progress) {
  // Read from the held setup file a piece at a time and written at once.
  const SetupBytes image(setupFile);
  const auto& table = target.files;
  std::vector<std::uint8_t> buffer(kChunkSize);
  for (std::size_t index = 0; index < table.size(); ++index) {
    const auto& entry = table[index];
    if (progress) progress->FileStarted(index);
    const std::wstring path = UnpackedPath(os.session, target.folder, entry);
    auto file = CreateUnpackedFile(os.files, held, path);  // closed when it goes out of scope, also on errors
    const package::SliceSource data = package::PackedFileSource(image.Get(), entry);
    for (std::uint64_t done = 0; done < data.Size(); done += kChunkSize) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, data.Size() - done));
      const auto chunk = std::span(buffer).first(count);
      data.ReadAt(done, chunk);
      file->Write(chunk);
      if (progress) progress->BytesWritten(chunk.size());
    }
    HoldUnpackedFile(held, path, std::move(file), target.checkFinalPaths);
  }
}

void UnpackPackedFiles(platform::Platform& os, platform::HeldFile* setupFile, const UnpackTarget& target, HeldFiles& held,
                       UnpackProgress* progress) {
  const auto& table = target.files;
  // Decompressed from the held setup file, read a window at a time: the blocks of the files' streams on every processor,
  // one file's after another's, so that small files are decoded side by
  // side; the files are still created, written and reported one after
  // another in table order, always with the bytes and errors of one
  // sequential reader per file. An entry without data gives an empty file.
  // The run ends before the first entry whose data lies outside the setup
  // file; that one is created as every file is, and then fails.
  const SetupBytes image(setupFile);
  std::vector<package::SliceSource> streams;
  streams.reserve(table.size());
  for (const auto& entry : table) {
    try {
      streams.push_back(package::PackedFileSource(image.Get(), entry));
    } catch (const package::PackageError&) {
      break;
    }
  }
  std::vector<const package::ByteSource*> inputs;
  inputs.reserve(streams.size());
  for (const auto& stream : streams) inputs.push_back(&stream);
  const Unpacking unpacking{os, target, held};
  FileSinks sinks(unpacking, progress);
  package::Bzip2DecodeSettings settings;
  settings.threads = package::DefaultBzip2Threads();
  package::DecodeBzip2Run(std::span<const package::ByteSource* const>(inputs), sinks, settings);
  sinks.HoldLast();
  if (streams.size() < table.size()) {
    const std::size_t index = streams.size();
    const std::unique_ptr<package::DecodedSink> sink = sinks.Open(index);
    package::PackedFileSource(image.Get(), table[index]);  // raises
  }
}

std::unique_ptr<platform::OutputFile> CreateUnpackedFile(platform::FileSystem& files, HeldFiles& held, const std::wstring& path) {
  // A later entry of the same name replaces an earlier one.
  held.erase(platform::LowerAscii(path));
  if (files.FileExists(path)) files.DeleteFile(path);
  return files.CreateFile(path);
}

void HoldUnpackedFile(HeldFiles& held, const std::wstring& path, std::unique_ptr<platform::OutputFile> written,
                      bool checkFinalPath) {
  // Written through a handle that shared reading only, and held through
  // that handle, not by the path again: it is the file written, and no
  // program could rename or replace it meanwhile. Once the writing ended,
  // another program may have opened it for writing; it cannot be held for
  // reading only then. Held so, nobody can change it any more.
  std::unique_ptr<platform::HeldFile> file;
  try {
    file = written->Hold();
  } catch (const std::exception& error) {
    throw UnpackedFileChanged("The unpacked file " + platform::WideToUtf8(platform::Quoted(path)) +
                                       " could not be held unchanged: " + error.what());
  }
  if (checkFinalPath) {
    // The folder is held and only administrators may change it or the
    // folders above it; a file that lies elsewhere all the same is not used.
    const std::optional<std::wstring> finalPath = file->FinalPath();
    if (!finalPath || !platform::SamePath(*finalPath, path))
      throw UnpackedFileChanged("The unpacked file " + platform::WideToUtf8(platform::Quoted(path)) + " does not lie where it was written" +
                                (finalPath ? " but at " + platform::WideToUtf8(platform::Quoted(*finalPath)) : std::string()));
  }
  held[platform::LowerAscii(path)] = std::move(file);
}

void DeleteUnpackedFiles(platform::Platform& os, const UnpackTarget& target, HeldFiles& held) {
  held.clear();
  for (const auto& entry : target.files) {
    try {
      // Deleted without asking first whether it is there: a question that
      // fails would leave it behind. A file that is not there fails to go.
      os.files.DeleteFile(UnpackedPath(os.session, target.folder, entry));
    } catch (...) {
      // A file that cannot be deleted stays; the next one is still tried.
    }
  }
}

}  // namespace setup::install
