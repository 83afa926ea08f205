// Unpacking of the package's files into TempFolder, stored or bzip2-packed,
// and their deletion at the end of the run.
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
#include "platform/wide_text.h"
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

// A file being unpacked, and who it is, so that it can be held once it is
// complete.
struct WrittenFile {
  std::wstring path;
  sys::FileIdentity identity;
};

// Writes a packed file's decoded bytes to its target and reports them; a
// restart empties the target by creating it anew and reports the file as
// started again. `written` learns the file's identity on every creation.
class FileSink : public package::DecodedSink {
 public:
  FileSink(TDataModule1& installer, WrittenFile& written, install::UnpackProgress* progress, std::size_t index)
      : installer_(installer), written_(written), progress_(progress), index_(index) {
    Create();
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    file_->Write(bytes);
    if (progress_) progress_->BytesWritten(bytes.size());
  }
  void Restart() override {
    file_.reset();
    Create();
  }

 private:
  void Create() {
    if (progress_) progress_->FileStarted(index_);
    file_ = installer_.CreateUnpackedFile(written_.path);
    written_.identity = file_->Identity();
  }

  TDataModule1& installer_;
  WrittenFile& written_;
  install::UnpackProgress* const progress_;
  const std::size_t index_;
  std::unique_ptr<sys::OutputFile> file_;  // closed when the sink goes, also on errors
};

// Opens each packed file's sink in table order, as the decoding of the run
// reaches it; the file before it is complete and closed by then, and is
// held at once. HoldLast holds the last one.
class FileSinks : public package::DecodedSinkOpener {
 public:
  FileSinks(TDataModule1& installer, install::UnpackProgress* progress) : installer_(installer), progress_(progress) {}
  std::unique_ptr<package::DecodedSink> Open(std::size_t index) override {
    HoldLast();
    last_ = WrittenFile{UnpackedPath(installer_.os.session, installer_.TempFolder, installer_.FileTable[index]), {}};
    return std::make_unique<FileSink>(installer_, *last_, progress_, index);
  }
  // Holds the file opened last, once its sink is gone.
  void HoldLast() {
    if (!last_) return;
    const WrittenFile done = *last_;
    last_.reset();
    installer_.HoldUnpackedFile(done.path, done.identity);
  }

 private:
  TDataModule1& installer_;
  install::UnpackProgress* const progress_;
  std::optional<WrittenFile> last_;
};

}  // namespace

void TDataModule1::UnpackStoredFiles(install::UnpackProgress* progress) {
  for (std::size_t index = 0; index < FileTable.size(); ++index) {
    const auto& entry = FileTable[index];
    if (progress) progress->FileStarted(index);
    const std::wstring path = UnpackedPath(os.session, TempFolder, entry);
    sys::FileIdentity identity;
    {
      auto file = CreateUnpackedFile(path);  // closed when it goes out of scope, also on errors
      identity = file->Identity();
      const auto data = package::PackedFileData(ImageOf(SetupImage), entry);
      for (std::size_t done = 0; done < data.size(); done += kChunkSize) {
        const auto chunk = data.subspan(done, std::min(kChunkSize, data.size() - done));
        file->Write(chunk);
        if (progress) progress->BytesWritten(chunk.size());
      }
    }
    HoldUnpackedFile(path, identity);
  }
}

void TDataModule1::UnpackPackedFiles(install::UnpackProgress* progress) {
  // Decompressed straight from the setup image, which stays mapped until
  // unpacking is done: the blocks of the files' streams on every processor,
  // one file's after another's, so that small files are decoded side by
  // side; the files are still created, written and reported one after
  // another in table order, always with the bytes and errors of one
  // sequential reader per file. An entry without data gives an empty file.
  // The run ends before the first entry whose data lies outside the setup
  // file; that one is created as every file is, and then fails.
  const std::span<const std::uint8_t> image = ImageOf(SetupImage);
  std::vector<std::span<const std::uint8_t>> streams;
  streams.reserve(FileTable.size());
  for (const auto& entry : FileTable) {
    try {
      streams.push_back(package::PackedFileData(image, entry));
    } catch (const package::PackageError&) {
      break;
    }
  }
  FileSinks sinks(*this, progress);
  package::Bzip2DecodeSettings settings;
  settings.threads = package::DefaultBzip2Threads();
  package::DecodeBzip2Run(streams, sinks, settings);
  sinks.HoldLast();
  if (streams.size() < FileTable.size()) {
    const std::size_t index = streams.size();
    const std::unique_ptr<package::DecodedSink> sink = sinks.Open(index);
    package::PackedFileData(image, FileTable[index]);  // raises
  }
}

std::unique_ptr<sys::OutputFile> TDataModule1::CreateUnpackedFile(const std::wstring& path) {
  // A later entry of the same name replaces an earlier one.
  HeldUnpackedFiles.erase(LowerAscii(path));
  if (os.files.FileExists(path)) os.files.DeleteFile(path);
  return os.files.CreateFile(path);
}

void TDataModule1::HoldUnpackedFile(const std::wstring& path, const sys::FileIdentity& written) {
  // Written through a handle that shared nothing; between its closing and
  // this open another program may have replaced the file or opened it for
  // writing. Held for reading only, nobody can change it any more; it must
  // then still be the file written.
  std::unique_ptr<sys::HeldFile> held;
  try {
    held = os.files.OpenHeld(path);
  } catch (const std::exception& error) {
    throw install::UnpackedFileChanged("The unpacked file " + WideToUtf8(Quoted(path)) +
                                       " could not be held unchanged: " + error.what());
  }
  if (!(held->Identity() == written))
    throw install::UnpackedFileChanged("The unpacked file " + WideToUtf8(Quoted(path)) +
                                       " was replaced by another program after it was written");
  HeldUnpackedFiles[LowerAscii(path)] = std::move(held);
}

void TDataModule1::DeleteUnpackedFiles() {
  HeldUnpackedFiles.clear();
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
