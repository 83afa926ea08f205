// Building a setup file from a checked manifest and a setup stub.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kit/check/setup_facts.h"  // kSetupFileLimit
#include "kit/manifest/manifest.h"

namespace setupkit {

// One packed file as the build wrote it.
struct BuiltFileFacts {
  std::string label;            // the item's label, `item 3 ("helper.exe")`
  std::string name;             // the name it unpacks under (UTF-8)
  std::uint64_t size = 0;       // the file's own size
  std::uint64_t storedSize = 0; // its data in the setup file
  int blockSize = 0;            // the bzip2 block size the packer chose (1..9, x 100 kB); 0: stored
  std::size_t item = 0;         // the manifest's [[item]] it comes from, 1-based
  std::string source;           // its source as the manifest names it (a file set's: base/relative)
};

// What a build did: the pack mode and why, every file, the warnings and the
// setup file written.
struct BuildReport {
  std::int32_t packMode = 1;
  std::string packModeReason;  // "as the manifest asks", or "auto: " and the sizes that decided
  std::vector<BuiltFileFacts> files;  // in the package's order
  std::vector<Diagnostic> warnings;   // the manifest's and the build's own, coded and placed
  std::uint64_t setupFileSize = 0;
  std::uint32_t checksum = 0;          // the package checksum stored in the trailer
  double seconds = 0;                  // the build's wall-clock time
  std::string sha256;                  // of the finished (and signed) setup file, lower-case hex
  std::string stubArch;                // "x86" or "x64", from the stub's PE header
  bool signedFile = false;             // the signing step ran and its result passed the checks
  // Every ${NAME} and ${env:NAME} value the manifest used, by name ("VERSION", "env:BUILD").
  std::map<std::string, std::string> defines;
  // Every file the build read (stub, picture, icon, sources) and the
  // folders its file sets were expanded from, for a dependency file.
  std::vector<std::filesystem::path> inputs;
};

// Told how a build goes. The calls come from the building threads, never
// two at once.
class BuildProgress {
 public:
  virtual ~BuildProgress() = default;
  // Packing starts: `files` files of `bytes` bytes in all.
  virtual void Begin(std::size_t files, std::uint64_t bytes) = 0;
  // `bytesIn` more bytes of the files were packed into `bytesOut` more bytes.
  virtual void Advance(std::uint64_t bytesIn, std::uint64_t bytesOut) = 0;
  // A file is packed.
  virtual void FilePacked(const BuiltFileFacts& file) = 0;
};

// How to build.
struct BuildOptions {
  unsigned threads = 0;           // compressing threads; 0: one per processor
  bool warningsAsErrors = false;  // any warning fails the build, and nothing is written
  std::set<std::string> silenced;  // codes of warnings left out (kit/core/diagnostic_codes.h)
  // The signing command run on the finished file (kit/pack/signing.h); empty:
  // the manifest's [build] sign, when it has one.
  std::string sign;
  bool noSign = false;            // no signing, whatever the manifest says
  std::map<std::string, std::string> defines;  // --define NAME=VALUE, for the manifest's ${NAME}
  BuildProgress* progress = nullptr;
};

// Builds `output` from a manifest and a stub file, streaming: the files are
// read, compressed and written a piece at a time through temporary files
// beside `output`, so memory stays bounded whatever their size. Files are
// compressed on `options.threads` threads; the result does not depend on it
// and is byte-for-byte reproducible. The written file is
// read back once as a check, then signed when asked. Nothing is left at
// `output` when it fails (KitError), and an existing file there stays
// untouched; `output` naming the stub, a source or the picture is refused,
// and so is a stub that is no x86 or x64 program, before anything is packed.
// Missing folders of `output` are created (and removed again when the build
// fails), and temporary files that dead builds of `output` left are
// removed first. Fills `report` when given.
void BuildSetupFile(const Manifest& manifest, const std::filesystem::path& stub,
                    const std::filesystem::path& output, const BuildOptions& options = {},
                    BuildReport* report = nullptr);

// Every file a build of `manifest` with `stub` reads (stub, picture, icon,
// sources) and the folders its file sets were expanded from: what a
// dependency file lists besides the manifest.
std::vector<std::filesystem::path> BuildInputs(const Manifest& manifest, const std::filesystem::path& stub);

// BuildSetupFile into memory: the complete setup file, `stub` followed by
// the package (built through a temporary folder).
std::vector<std::uint8_t> BuildSetupImage(const Manifest& manifest, std::span<const std::uint8_t> stub,
                                          unsigned threads = 0, BuildReport* report = nullptr);

// LoadManifest (with `options.defines`) and BuildSetupFile in one: the
// `build` command. `output` naming the manifest is refused too.
void BuildFromManifest(const std::filesystem::path& manifest, const std::filesystem::path& stub,
                       const std::filesystem::path& output, BuildReport* report = nullptr,
                       const BuildOptions& options = {});

}  // namespace setupkit
