// Unpacking of the package's files into TempFolder, stored or bzip2-packed,
// and their deletion at the end of the run.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "install/unpack_progress.h"
#include "package/bzip2_reader.h"
#include "package/package_reader.h"
#include "package/parallel_bzip2.h"
#include "setup/installer.h"

namespace setup {
namespace {

// Bytes written or decompressed per request.
constexpr std::size_t kChunkSize = package::Bzip2Reader::kRequestSize;

// The whole setup file, or nothing when it is not loaded.
std::span<const std::uint8_t> ImageOf(const std::unique_ptr<sys::MappedFile>& image) {
  return image ? image->Bytes() : std::span<const std::uint8_t>{};
}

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

}  // namespace

void TDataModule1::UnpackStoredFiles(install::UnpackProgress* progress) {
  for (std::size_t index = 0; index < FileTable.size(); ++index) {
    const auto& entry = FileTable[index];
    if (progress) progress->FileStarted(index);
    const std::wstring path = UnpackedPath(os.session, TempFolder, entry);
    auto file = Recreate(os.files, path);  // closed when it goes out of scope, also on errors
    const auto data = package::PackedFileData(ImageOf(SetupImage), entry);
    for (std::size_t done = 0; done < data.size(); done += kChunkSize) {
      const auto chunk = data.subspan(done, std::min(kChunkSize, data.size() - done));
      file->Write(chunk);
      if (progress) progress->BytesWritten(chunk.size());
    }
  }
}

void TDataModule1::UnpackPackedFiles(install::UnpackProgress* progress) {
  package::Bzip2DecodeSettings settings;
  settings.threads = package::DefaultBzip2Threads();
  for (std::size_t index = 0; index < FileTable.size(); ++index) {
    const auto& entry = FileTable[index];
    FileSink sink(os.files, UnpackedPath(os.session, TempFolder, entry), progress, index);
    // Decompressed straight from the setup image, which stays mapped until
    // unpacking is done: block by block on every processor when the stream
    // allows it, always with the bytes and errors of one sequential reader.
    // An entry without data gives an empty file.
    package::DecodeBzip2Stream(package::PackedFileData(ImageOf(SetupImage), entry), sink, settings);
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
