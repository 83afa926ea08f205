// Unpacking of the package's files into the unpack folder, stored or
// bzip2-packed, each file held open once written, and their deletion at
// the end of the run.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install/unpack_progress.h"
#include "package/records.h"
#include "platform/platform.h"

namespace setup::install {

// The unpacked files held open, by lower-case path.
using HeldFiles = std::map<std::wstring, std::unique_ptr<platform::HeldFile>>;

// Where and what to unpack.
struct UnpackTarget {
  const std::vector<package::TFilesEntry>& files;  // the package's file table
  std::wstring folder;                             // the unpack folder, with its backslash
  // Each file held must prove, by the final path of its handle, to lie at
  // the path it was written to (the unpack folder of a run with
  // administrator rights).
  bool checkFinalPaths = false;
};

// Write every file of the table into the folder, reading the package
// through `setupFile` (none: an empty file); each file written is held in
// `held`. `progress`, when given, hears of each file started and each chunk
// written.
void UnpackStoredFiles(platform::Platform& os, platform::HeldFile* setupFile, const UnpackTarget& target, HeldFiles& held,
                       UnpackProgress* progress = nullptr);
void UnpackPackedFiles(platform::Platform& os, platform::HeldFile* setupFile, const UnpackTarget& target, HeldFiles& held,
                       UnpackProgress* progress = nullptr);
// Deletes the unpacked files that exist; one that cannot be deleted stays.
// Releases the held files first.
void DeleteUnpackedFiles(platform::Platform& os, const UnpackTarget& target, HeldFiles& held);
// Creates the file an entry is unpacked to, anew and empty, releasing
// and deleting what lies there first.
std::unique_ptr<platform::OutputFile> CreateUnpackedFile(platform::FileSystem& files, HeldFiles& held, const std::wstring& path);
// Holds the file just written at `path` (`written`) open for reading only,
// through its own handle, so that nobody can change, replace or delete it
// until the clean-up; raises UnpackedFileChanged when it cannot be held so
// (another program opened it for writing) or, with `checkFinalPath`, when
// the held file does not lie at `path`.
void HoldUnpackedFile(HeldFiles& held, const std::wstring& path, std::unique_ptr<platform::OutputFile> written,
                      bool checkFinalPath = false);

}  // namespace setup::install
