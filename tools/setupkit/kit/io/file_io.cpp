// Whole-file reading, and writing output files without leaving partial
// ones: a temporary file beside the target, moved over it at the end. The
// same on every system the builder runs on; only the system calls differ
// (kit/io/output_file.h).
#include "kit/io/file_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/io/output_file.h"
#include "kit/io/temporary_file.h"
#include "kit/io/workspace.h"

namespace setupkit {
namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(path) + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
  }
  if (!in) throw KitError(codes::kSourceUnreadable, "cannot read " + PathToUtf8(path));
  return bytes;
}

void WriteFileAtomically(const fs::path& target, std::span<const std::uint8_t> data) {
  StagedFile file(target);
  file.Write(data);
  file.Commit();
}

struct StagedFile::Impl {
  fs::path target;
  std::unique_ptr<TemporaryFile> temp;  // deleted after the file is closed
  OutputFile file;
};

StagedFile::StagedFile(const fs::path& target, std::string_view tag) : impl_(std::make_unique<Impl>()) {
  impl_->target = target;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path base = ".";
  base += target.filename();
  base += PathFromUtf8(".setupkit-" + std::to_string(CurrentProcessId()) +
                       (tag.empty() ? "" : "-" + std::string(tag)));
  // Names already taken (a crashed build's leftovers) are passed over.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path name = base;
    name += "-" + std::to_string(attempt) + ".tmp";
    const fs::path tempPath = folder / name;
    OutputFile::Creation creation = OutputFile::Creation::Failed;
    CreateRecordedTemporary(tempPath, [&] {
      creation = impl_->file.CreateNew(tempPath);
      return creation == OutputFile::Creation::Created;
    });
    if (creation == OutputFile::Creation::Created) {
      impl_->temp = std::make_unique<TemporaryFile>(tempPath);
      return;
    }
    if (creation == OutputFile::Creation::NameTaken) continue;
    break;
  }
  throw KitError(codes::kOutputUnwritable,
                 "cannot create a file in " + PathToUtf8(folder) + ": " + impl_->file.error());
}

StagedFile::~StagedFile() = default;

void StagedFile::Write(std::span<const std::uint8_t> data) {
  if (!impl_->file.Write(data))
    throw KitError(codes::kOutputUnwritable, "cannot write " + PathToUtf8(impl_->target) + ": " + impl_->file.error());
}

void StagedFile::Close(bool durable) {
  if (!impl_->file.IsOpen()) return;
  if ((durable && !impl_->file.Flush()) || !impl_->file.Close()) {
    throw KitError(codes::kOutputUnwritable, "cannot write " + PathToUtf8(impl_->target) + ": " + impl_->file.error());
  }
}

void StagedFile::Commit() {
  Close();
  std::string error;
  if (!MoveFileOver(impl_->temp->path(), impl_->target, error)) {
    throw KitError(codes::kOutputUnwritable, "cannot create " + PathToUtf8(impl_->target) + ": " + error);
  }
  impl_->temp->Release();
}

void StagedFile::ReplaceWith(const fs::path& other) {
  Close();
  std::string error;
  if (!MoveFileOver(other, impl_->temp->path(), error)) {
    throw KitError(codes::kOutputUnwritable, "cannot write " + PathToUtf8(impl_->target) + ": " + error);
  }
}

const fs::path& StagedFile::path() const { return impl_->temp->path(); }

void WriteFileBytes(const fs::path& path, std::span<const std::uint8_t> data) {
  OutputFile file;
  if (!file.CreateOrReplace(path))
    throw KitError(codes::kOutputUnwritable, "cannot create " + PathToUtf8(path) + ": " + file.error());
  if (!file.Write(data) || !file.Close())
    throw KitError(codes::kOutputUnwritable, "cannot write " + PathToUtf8(path) + ": " + file.error());
}

}  // namespace setupkit
