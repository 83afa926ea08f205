// Unpacking of the package's files into TempFolder, stored or bzip2-packed,
// and their deletion at the end of the run.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "install/unpack_progress.h"
#include "package/bzip2_reader.h"
#include "package/package_reader.h"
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
  std::vector<std::uint8_t> buffer(kChunkSize);
  for (std::size_t index = 0; index < FileTable.size(); ++index) {
    const auto& entry = FileTable[index];
    if (progress) progress->FileStarted(index);
    const std::wstring path = UnpackedPath(os.session, TempFolder, entry);
    auto file = Recreate(os.files, path);
    // Decompressed straight from the setup image, which stays mapped until
    // unpacking is done. An entry without data gives an empty file.
    const auto data = package::PackedFileData(ImageOf(SetupImage), entry);
    if (data.empty()) continue;
    package::Bzip2Reader reader(data);
    while (const std::size_t got = reader.Read(buffer)) {
      file->Write(std::span<const std::uint8_t>(buffer).first(got));
      if (progress) progress->BytesWritten(got);
    }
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
