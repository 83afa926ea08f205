// Unpacking of the package's files into TempFolder, stored or bzip2-packed,
// and their deletion at the end of the run.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "install/unpack_progress.h"
#include "package/bzip2_reader.h"
#include "package/errors.h"
#include "package/package_reader.h"
#include "package/parallel_bzip2.h"
#include "setup/installer.h"
#include "setup/setup_file_source.h"

namespace setup {
namespace {

// Bytes written or decompressed per request.
constexpr std::size_t kChunkSize = package::Bzip2Reader::kRequestSize;

// The setup file as the package code reads it: through the held file, or
// an empty file when none is held.
class SetupBytes {
 public:
  explicit SetupBytes(sys::HeldFile* file) {
    if (file) held_.emplace(*file);
  }
  const package::ByteSource& Get() const {
    if (held_) return *held_;
    return empty_;
  }

 private:
  std::optional<SetupFileSource> held_;
  package::SpanSource empty_{std::span<const std::uint8_t>{}};
};

// Where a file table entry is unpacked: the folder followed directly by the
// entry's name, unaltered.
std::wstring UnpackedPath(sys::Session& session, const std::wstring& folder, const package::TFilesEntry& entry) {
  return folder + session.AnsiToWide(entry.Name.bytes());
}

// Deletes what lies at `path` and creates it anew, empty, for writing.
std::unique_ptr<sys::OutputFile> Recreate(sys::FileSystem& files, const std::wstring& path) {
  if (files.FileExists(path)) files.DeleteFile(path);
  return files.CreateFile(path);
}

// Writes a packed file's decoded bytes to its target and reports them; a
// restart empties the target by creating it anew and reports the file as
// started again.
class FileSink : public package::DecodedSink {
 public:
  FileSink(sys::FileSystem& files, std::wstring path, install::UnpackProgress* progress, std::size_t index)
      : files_(files), path_(std::move(path)), progress_(progress), index_(index) {
    if (progress_) progress_->FileStarted(index_);
    file_ = Recreate(files_, path_);
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    file_->Write(bytes);
    if (progress_) progress_->BytesWritten(bytes.size());
  }
  void Restart() override {
    file_.reset();
    if (progress_) progress_->FileStarted(index_);
    file_ = Recreate(files_, path_);
  }

 private:
  sys::FileSystem& files_;
  const std::wstring path_;
  install::UnpackProgress* const progress_;
  const std::size_t index_;
  std::unique_ptr<sys::OutputFile> file_;  // closed when the sink goes, also on errors
};

// Opens each packed file's sink in table order, as the decoding of the run
// reaches it.
class FileSinks : public package::DecodedSinkOpener {
 public:
  FileSinks(TDataModule1& installer, install::UnpackProgress* progress) : installer_(installer), progress_(progress) {}
  std::unique_ptr<package::DecodedSink> Open(std::size_t index) override {
    return std::make_unique<FileSink>(installer_.os.files,
                                      UnpackedPath(installer_.os.session, installer_.TempFolder, installer_.FileTable[index]),
                                      progress_, index);
  }

 private:
  TDataModule1& installer_;
  install::UnpackProgress* const progress_;
};

}  // namespace

void TDataModule1::UnpackStoredFiles(install::UnpackProgress* progress) {
  // Read from the held setup file a piece at a time and written at once.
  const SetupBytes image(SetupFile.get());
  std::vector<std::uint8_t> buffer(kChunkSize);
  for (std::size_t index = 0; index < FileTable.size(); ++index) {
    const auto& entry = FileTable[index];
    if (progress) progress->FileStarted(index);
    const std::wstring path = UnpackedPath(os.session, TempFolder, entry);
    auto file = Recreate(os.files, path);  // closed when it goes out of scope, also on errors
    const package::SliceSource data = package::PackedFileSource(image.Get(), entry);
    for (std::uint64_t done = 0; done < data.Size(); done += kChunkSize) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, data.Size() - done));
      const auto chunk = std::span(buffer).first(count);
      data.ReadAt(done, chunk);
      file->Write(chunk);
      if (progress) progress->BytesWritten(chunk.size());
    }
  }
}

void TDataModule1::UnpackPackedFiles(install::UnpackProgress* progress) {
  // Decompressed from the held setup file, read a window at a time: the blocks of the files' streams on every processor,
  // one file's after another's, so that small files are decoded side by
  // side; the files are still created, written and reported one after
  // another in table order, always with the bytes and errors of one
  // sequential reader per file. An entry without data gives an empty file.
  // The run ends before the first entry whose data lies outside the setup
  // file; that one is created as every file is, and then fails.
  const SetupBytes image(SetupFile.get());
  std::vector<package::SliceSource> streams;
  streams.reserve(FileTable.size());
  for (const auto& entry : FileTable) {
    try {
      streams.push_back(package::PackedFileSource(image.Get(), entry));
    } catch (const package::PackageError&) {
      break;
    }
  }
  std::vector<const package::ByteSource*> inputs;
  inputs.reserve(streams.size());
  for (const auto& stream : streams) inputs.push_back(&stream);
  FileSinks sinks(*this, progress);
  package::Bzip2DecodeSettings settings;
  settings.threads = package::DefaultBzip2Threads();
  package::DecodeBzip2Run(std::span<const package::ByteSource* const>(inputs), sinks, settings);
  if (streams.size() < FileTable.size()) {
    const std::size_t index = streams.size();
    const std::unique_ptr<package::DecodedSink> sink = sinks.Open(index);
    package::PackedFileSource(image.Get(), FileTable[index]);  // raises
  }
}

void TDataModule1::DeleteUnpackedFiles() {
  for (const auto& entry : FileTable) {
    try {
      const std::wstring path = UnpackedPath(os.session, TempFolder, entry);
      if (os.files.FileExists(path)) os.files.DeleteFile(path);
    } catch (...) {
      // A file that cannot be deleted stays; the next one is still tried.
    }
  }
}

}  // namespace setup
