// The `build` command: manifest and stub in, setup file out, streamed through
// temporary files beside the output.
#include "kit/pack/builder.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/core/windows1252.h"
#include "kit/identity/file_kinds.h"
#include "kit/identity/identity.h"
#include "kit/identity/pe_resources.h"
#include "kit/identity/picture_check.h"
#include "kit/io/file_io.h"
#include "kit/io/workspace.h"
#include "kit/pack/parallel_pack.h"
#include "kit/pack/sha256.h"
#include "kit/pack/signing.h"
#include "package/bzip2_reader.h"
#include "package/certificate_table.h"
#include "package/checksum.h"
#include "package/container.h"
#include "package/item_kinds.h"
#include "package/errors.h"
#include "package/package_writer.h"
#include "package/settings.h"
#include "package/trailer.h"

namespace setupkit {
namespace fs = std::filesystem;
namespace pkg = setup::package;

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;
// Files from this size on are named when bzip2 makes them larger.
constexpr std::uint64_t kGrowthWorthAWord = 4096;

std::string SizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// The manifest, for a problem with one of its items that names no line.
Place InManifest(const ManifestItem& item) { return Place{item.where.file}; }

std::uint64_t SourceSize(const ManifestItem& item) {
  std::error_code ec;
  const std::uint64_t size = fs::file_size(item.source, ec);
  if (ec) {
    throw KitError(codes::kSourceUnreadable,
                   item.label + ": cannot read source " + PathToUtf8(item.source) + ": " + ec.message(),
                   InManifest(item));
  }
  return size;
}

// Stored files are copied as they are, so their sizes alone can show that
// the setup file cannot stay below the limit; refuse before reading them.
void RefuseOversizedStoredPackage(const Manifest& manifest, std::uint64_t stubSize) {
  std::uint64_t total = stubSize + pkg::kTrailerSize + 16;  // trailer and the smallest container
  for (const ManifestItem& item : manifest.items) {
    total += SourceSize(item);
    if (total >= kSetupFileLimit) {
      throw KitError(
          codes::kTooLarge,
          item.label + ": with this file the setup file would reach " + SizeText(total) + "; it must stay below 2 GiB",
          InManifest(item));
    }
  }
}

// The header block's texts, flags and version.
pkg::PackageHeader MakeHeader(const Manifest& manifest, std::int32_t packMode) {
  pkg::PackageHeader h{};
  h.PackMode = packMode;
  h.Flags = manifest.adminCheck ? pkg::kAdminCheckFlag : 0;
  h.VersionMajor = manifest.versionMajor;
  h.VersionMinor = manifest.versionMinor;
  h.VersionBuild = manifest.versionBuild;
  h.Title.assign(manifest.title);
  h.OptionsCaption.assign(manifest.optionsCaption);
  h.OptionsHeading.assign(manifest.optionsHeading);
  h.DoneText.assign(manifest.doneText);
  h.FailText.assign(manifest.failText);
  h.UpdateDoneText.assign(manifest.updateDoneText);
  h.UpdateFailText.assign(manifest.updateFailText);
  return h;
}

pkg::SetupRecord MakeRecord(const ManifestItem& item) {
  pkg::SetupRecord record{};
  record.FileName.assign(item.name);
  record.Parameters.assign(item.parameters);
  record.Caption.assign(item.caption);
  record.Kind = item.kind;
  record.Optional = item.optional ? 1 : 0;
  record.DefaultChecked = item.defaultChecked ? 1 : 0;
  record.AbortOnFailure = item.abortOnFailure ? 1 : 0;
  record.Order = item.order;
  return record;
}

// The setup file being written: its checksum from kChecksumStart on and its
// last bytes (where the setup looks for the trailer) are kept as it grows.
class SetupFileWriter {
 public:
  explicit SetupFileWriter(const fs::path& output) : file_(output) {}

  void Write(std::span<const std::uint8_t> data) {
    if (written_ + data.size() >= kSetupFileLimit) {
      throw KitError(codes::kTooLarge, "the setup file would reach 2 GiB; it must stay below");
    }
    file_.Write(data);
    if (peChecksum_) peChecksum_->Add(data);
    if (written_ + data.size() > pkg::kChecksumStart) {
      const std::size_t skip = written_ >= pkg::kChecksumStart ? 0 : pkg::kChecksumStart - written_;
      checksum_ = pkg::PackageChecksum(checksum_, data.subspan(skip));
    }
    written_ += data.size();
    const std::size_t keep = pkg::kTrailerScanWindow;
    if (data.size() >= keep) {
      last_.assign(data.end() - static_cast<std::ptrdiff_t>(keep), data.end());
    } else {
      last_.insert(last_.end(), data.begin(), data.end());
      if (last_.size() > keep) last_.erase(last_.begin(), last_.end() - static_cast<std::ptrdiff_t>(keep));
    }
  }

  // Appends the file at `path`, the data of `item`, a piece at a time; gives
  // its length.
  std::uint64_t Append(const fs::path& path, const ManifestItem& item,
                       const std::function<void(std::uint64_t)>& advanced = {}) {
    std::ifstream in(path, std::ios::binary);
    const auto unreadable = [&] {
      return KitError(codes::kSourceUnreadable, item.label + ": cannot read " + PathToUtf8(path), InManifest(item));
    };
    if (!in) throw unreadable();
    std::vector<std::uint8_t> piece(kPiece);
    std::uint64_t total = 0;
    while (in) {
      in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (in.bad()) throw unreadable();
      Write(std::span<const std::uint8_t>(piece.data(), got));
      total += got;
      if (advanced && got > 0) advanced(got);
    }
    return total;
  }

  // Keeps the PE checksum of everything written from now on, its field at
  // `field` (nothing may have been written yet).
  void KeepPeChecksum(std::size_t field) { peChecksum_.emplace(field); }
  // The PE checksum kept since KeepPeChecksum.
  std::uint32_t peChecksum() const { return peChecksum_->Value(); }
  std::uint64_t written() const { return written_; }
  std::uint32_t checksum() const { return checksum_; }
  // The last bytes written, up to the trailer scan's window.
  std::span<const std::uint8_t> last() const { return last_; }
  StagedFile& file() { return file_; }

 private:
  StagedFile file_;
  std::uint64_t written_ = 0;
  std::uint32_t checksum_ = 0;
  std::vector<std::uint8_t> last_;
  std::optional<PeChecksumSum> peChecksum_;
};

// Overwrites the four bytes at `at` of the closed file at `path` with
// `value` (little-endian).
void WriteWord(const fs::path& path, std::size_t at, std::uint32_t value) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 24)};
  file.seekp(static_cast<std::streamoff>(at));
  file.write(bytes, 4);
  if (!file.flush()) throw KitError(codes::kOutputUnwritable, "cannot write " + PathToUtf8(path));
}

// Reads the written file back: its checksum must be the one computed while
// writing, and its container must give back the header data. `digest` is
// given every byte read, in order.
void ReadBack(const fs::path& path, std::uint64_t size, std::uint32_t checksum,
              std::span<const std::uint8_t> tail, std::span<const std::uint8_t> headerData,
              const pkg::PackageSettings& settings, Sha256& digest) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t at = 0;
  std::uint32_t crc = 0;
  const std::uint64_t checked = size - 12;  // up to the masked checksum and the marker
  while (in && at < size) {
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::uint64_t>(in.gcount());
    digest.Add(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(got)));
    const std::uint64_t from = std::max<std::uint64_t>(at, pkg::kChecksumStart);
    const std::uint64_t to = std::min<std::uint64_t>(at + got, checked);
    if (to > from) {
      crc = pkg::PackageChecksum(crc, std::span<const std::uint8_t>(piece.data() + (from - at), to - from));
    }
    at += got;
  }
  if (at != size || crc != checksum) {
    throw KitError(codes::kReadBackFailed,
                   "the setup file would not read back: what was written differs from what was packed");
  }
  const std::size_t containerSize = tail.size() - pkg::kTrailerSize;
  std::vector<std::uint8_t> plain;
  if (!pkg::DecryptContainer(tail.first(containerSize), plain, settings.containerKeyText,
                             settings.containerVector)) {
    throw KitError(codes::kReadBackFailed, "the setup file would not read back: the container does not decrypt");
  }
  try {
    if (pkg::Bzip2DecompressAll(plain, headerData.size() + 1) !=
        std::vector<std::uint8_t>(headerData.begin(), headerData.end())) {
      throw KitError(codes::kReadBackFailed, "the setup file would not read back: the header data differs");
    }
  } catch (const pkg::PackageError& e) {
    throw KitError(codes::kReadBackFailed, std::string("the setup file would not read back: ") + e.what());
  }
}

// `output` must not name an input: the build would overwrite it.
void RefuseOutputOverInput(const fs::path& output, const fs::path& input, const std::string& what) {
  std::error_code ec;
  if (fs::equivalent(output, input, ec)) {
    throw KitError(codes::kOutputOverInput,
                   "-o " + PathToUtf8(output) + " names " + what + "; the setup file must be written elsewhere");
  }
}

// The stub with the manifest's icon and version information.
std::vector<std::uint8_t> StampStub(const Manifest& manifest, std::span<const std::uint8_t> stub) {
  Identity identity;
  if (manifest.icon) {
    // Read whole, so refused before reading when too large to be an icon.
    std::error_code ec;
    const std::uint64_t size = fs::file_size(*manifest.icon, ec);
    if (!ec && size > kMaxIconFileBytes) {
      throw KitError(codes::kPictureInvalid,
                     "package: icon " + PathToUtf8(*manifest.icon) + " is " + std::to_string(size) +
                         " bytes; an icon file holds at most " + std::to_string(kMaxIconFileBytes) + " bytes",
                     Place{manifest.file});
    }
    try {
      identity.icon = ParseIconFile(ReadFileBytes(*manifest.icon));
    } catch (const std::exception& e) {
      throw KitError(codes::kPictureInvalid, "package: icon " + PathToUtf8(*manifest.icon) + ": " + e.what(),
                     Place{manifest.file});
    }
  }
  identity.strings = manifest.versionInfo;
  identity.major = manifest.versionMajor;
  identity.minor = manifest.versionMinor;
  identity.build = manifest.versionBuild;
  try {
    return StampIdentity(stub, identity);
  } catch (const KitError& e) {
    throw KitError(codes::kStubInvalid, std::string("stub: ") + e.what());
  }
}

// Leaves out the warnings whose code is silenced.
void DropSilenced(std::vector<Diagnostic>& warnings, const std::set<std::string>& silenced) {
  std::erase_if(warnings, [&](const Diagnostic& w) { return silenced.count(w.code) != 0; });
}

}  // namespace

std::vector<fs::path> BuildInputs(const Manifest& manifest, const fs::path& stub) {
  std::vector<fs::path> inputs{stub};
  if (manifest.picture) inputs.push_back(*manifest.picture);
  if (manifest.icon) inputs.push_back(*manifest.icon);
  for (const ManifestItem& item : manifest.items) inputs.push_back(item.source);
  inputs.insert(inputs.end(), manifest.setFolders.begin(), manifest.setFolders.end());
  return inputs;
}

void BuildSetupFile(const Manifest& manifest, const fs::path& stubPath, const fs::path& output,
                    const BuildOptions& options, BuildReport* report) {
  BuildProgress* const progress = options.progress;
  const auto started = std::chrono::steady_clock::now();
  RefuseOutputOverInput(output, stubPath, "the stub");
  if (manifest.picture) RefuseOutputOverInput(output, *manifest.picture, "the picture");
  if (manifest.icon) RefuseOutputOverInput(output, *manifest.icon, "the icon");
  for (const ManifestItem& item : manifest.items) RefuseOutputOverInput(output, item.source, item.label + "'s source");
  OutputFolder folder(output);
  RemoveStaleTemporaries(output);

  std::vector<std::uint8_t> stub;
  try {
    stub = ReadFileBytes(stubPath);
  } catch (const KitError& e) {
    throw KitError(codes::kStubInvalid, std::string("stub: ") + e.what());
  }
  // stub-not-a-setup-program: checked before anything is packed.
  if (const std::optional<std::string> problem = StubProblem(stub, pkg::kChecksumStart)) {
    throw KitError(codes::kStubInvalid, "stub " + PathToUtf8(stubPath) + ": " + *problem);
  }
  // The manifest's icon and version information go into the stub's
  // resources first; without them the stub stays as it is but for its PE
  // checksum, written below.
  if (manifest.icon || manifest.versionInfo) stub = StampStub(manifest, stub);
  if (stub.size() < pkg::kChecksumStart) {
    throw KitError(codes::kStubInvalid, "cannot write the package: the program image must be at least " +
                                            std::to_string(pkg::kChecksumStart) + " bytes long");
  }
  BuildReport done;
  done.packMode = manifest.packMode;
  done.packModeReason = "as the manifest asks";
  done.warnings = manifest.warnings;
  done.defines = manifest.defines;
  if (const auto signature = pkg::FindCertificateTable(stub)) {
    done.warnings.push_back(MakeDiagnostic(
        codes::kSignedStub, "stub: " + PathToUtf8(stubPath) + " already carries an Authenticode signature (" +
                                std::to_string(signature->size) +
                                " bytes), which appending the package breaks: sign the setup file "
                                "after building"));
  }
  done.stubArch = MachineName(PeMachine(stub).value_or(0));  // x86 or x64: the stub was checked
  if (done.stubArch == "x86") {
    for (const ManifestItem& item : manifest.items) {
      if (pkg::ItemKindOf(item.kind).fileCheck != pkg::ItemFileCheck::WindowsProgram ||
          PeMachineOfFile(item.source) != kMachineAmd64) {
        continue;
      }
      done.warnings.push_back(MakeDiagnostic(
          codes::kX64ProgramX86Stub,
          item.label + ": source \"" + item.sourceShown +
              "\" is an x64 program, and the stub is x86: on 32-bit Windows the setup runs but cannot start it; "
              "build with --arch x64 when the package is for 64-bit Windows only",
          item.where));
    }
  }
  done.inputs = BuildInputs(manifest, stubPath);
  const auto refuseWarnings = [&] {
    DropSilenced(done.warnings, options.silenced);
    if (!options.warningsAsErrors || done.warnings.empty()) return;
    // Each warning is an error under its own code, then the reason nothing was written.
    std::vector<Diagnostic> errors = done.warnings;
    errors.push_back(MakeDiagnostic(codes::kWarningsAsErrors, "(warnings are errors: nothing written)"));
    throw KitError(std::move(errors));
  };
  refuseWarnings();
  if (!manifest.packModeAuto && manifest.packMode != pkg::kPackModeBzip2) {
    RefuseOversizedStoredPackage(manifest, stub.size());
  }

  std::uint64_t totalIn = 0;
  std::vector<fs::path> sources;
  for (const ManifestItem& item : manifest.items) {
    totalIn += SourceSize(item);
    sources.push_back(item.source);
    BuiltFileFacts facts;
    facts.label = item.label;
    facts.name = DecodeWindows1252(item.name);
    facts.item = item.manifestItem;
    facts.source = item.sourceShown;
    done.files.push_back(facts);
  }
  if (progress) progress->Begin(manifest.items.size(), totalIn);
  const auto advanced = [&](std::uint64_t in, std::uint64_t out) {
    if (progress) progress->Advance(in, out);
  };

  SetupFileWriter out(output);
  // The setup file's PE checksum covers all of it, package included; its
  // field lies in the headers, ahead of what the package's checksum covers.
  // A stub without PE headers has no such field.
  std::optional<std::size_t> peChecksumField;
  if (HasPeHeaders(stub)) {
    try {
      peChecksumField = PeChecksumField(stub);
    } catch (const KitError& e) {
      throw KitError(codes::kStubInvalid, std::string("stub: ") + e.what());
    }
    if (*peChecksumField + 4 > pkg::kChecksumStart)
      throw KitError(codes::kStubInvalid, "stub: its headers are longer than the package allows");
    out.KeepPeChecksum(*peChecksumField);
  }
  out.Write(stub);

  // bzip2 (and "auto", which must see the compressed sizes) first packs
  // every file into a part of its own, on all threads. With bzip2 the
  // streams go straight into the setup file as they are joined, while the
  // next blocks are compressed; "auto" keeps them in temporary files until
  // it has chosen.
  std::vector<CompressedPart> parts;
  std::vector<std::uint64_t> partOffsets(manifest.items.size(), 0);
  const bool partsAsPacked = !manifest.packModeAuto && manifest.packMode == pkg::kPackModeBzip2;
  std::uint64_t partStart = out.written();  // where the next stream begins
  std::function<void(std::span<const std::uint8_t>)> sink;
  if (partsAsPacked) sink = [&](std::span<const std::uint8_t> bytes) { out.Write(bytes); };
  std::int32_t packMode = manifest.packMode;
  if (manifest.packModeAuto || manifest.packMode == pkg::kPackModeBzip2) {
    parts = CompressSourcesToParts(sources, output, options.threads, manifest.blockSize, advanced, [&](std::size_t i, const CompressedPart& part) {
      BuiltFileFacts& facts = done.files[i];
      std::error_code ec;
      facts.size = fs::file_size(sources[i], ec);
      facts.storedSize = part.size;
      facts.blockSize = part.blockSize;
      if (progress) progress->FilePacked(facts);
      if (partsAsPacked) {
        partOffsets[i] = partStart;
        partStart = out.written();
      }
    }, sink);
    std::uint64_t plain = 0, packed = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      plain += done.files[i].size;
      packed += parts[i].size;
    }
    const PackModeChoice choice = ChooseAutoPackMode(plain, packed);
    if (manifest.packModeAuto) {
      done.packModeReason = "auto: " + choice.reason;
      packMode = choice.packMode;
      if (packMode != pkg::kPackModeBzip2) {
        parts.clear();
        RefuseOversizedStoredPackage(manifest, stub.size());
      }
    } else {
      // Files bzip2 makes larger: worth a word, with what "auto" would do.
      // Below a few kilobytes the stream's own overhead makes any file grow.
      std::string grown;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (done.files[i].storedSize <= done.files[i].size || done.files[i].size < kGrowthWorthAWord) continue;
        grown += (grown.empty() ? "" : ", ") + ("\"" + done.files[i].name + "\"") + " (" +
                 std::to_string(done.files[i].size) + " -> " + std::to_string(done.files[i].storedSize) + " bytes)";
      }
      if (!grown.empty()) {
        done.warnings.push_back(
            MakeDiagnostic(codes::kBzip2Larger,
                           "package: bzip2 makes these files larger: " + grown + "; pack_mode = \"auto\" would " +
                               (choice.packMode == pkg::kPackModeBzip2 ? "still choose bzip2" : "store the files") +
                               " (" + choice.reason + ")",
                           Place{manifest.file}));
      }
    }
  }
  done.packMode = packMode;
  refuseWarnings();

  std::vector<pkg::TFilesEntry> table;
  std::vector<pkg::SetupRecord> items;
  for (std::size_t i = 0; i < manifest.items.size(); ++i) {
    const ManifestItem& item = manifest.items[i];
    pkg::TFilesEntry entry{};
    entry.Name.assign(item.name);
    entry.Offset = static_cast<std::int32_t>(out.written());
    std::uint64_t stored = 0;
    if (packMode == pkg::kPackModeBzip2 && partsAsPacked) {
      entry.Offset = static_cast<std::int32_t>(partOffsets[i]);
      stored = parts[i].size;
    } else if (packMode == pkg::kPackModeBzip2) {
      stored = out.Append(parts[i].file->path(), item);
      parts[i].file.reset();  // the part is no longer needed
    } else {
      stored = out.Append(item.source, item, [&](std::uint64_t n) { advanced(n, n); });
      done.files[i].size = stored;
      done.files[i].storedSize = stored;
      done.files[i].blockSize = 0;
      if (progress) progress->FilePacked(done.files[i]);
    }
    entry.Size = static_cast<std::int32_t>(stored);
    table.push_back(entry);
    items.push_back(MakeRecord(item));
  }

  std::vector<std::uint8_t> picture;
  if (manifest.picture) {
    try {
      picture = ReadFileBytes(*manifest.picture);
    } catch (const KitError& e) {
      throw KitError(codes::kPictureInvalid, std::string("package: picture: ") + e.what(), Place{manifest.file});
    }
    try {
      RefuseUnshowablePicture(*manifest.picture, picture);
    } catch (const KitError& e) {
      throw KitError(codes::kPictureInvalid, e.what(), Place{manifest.file});
    }
  }
  const pkg::PackageSettings& settings = pkg::BuiltInSettings();
  const std::uint64_t containerStart = out.written();
  std::vector<std::uint8_t> headerData, tail;
  try {
    headerData = pkg::MakeHeaderData(MakeHeader(manifest, packMode), table, items, picture, containerStart);
    tail = pkg::MakePackageTail(headerData, out.checksum(), containerStart, settings);
  } catch (const pkg::PackageError& e) {
    throw KitError(codes::kOutputUnwritable, std::string("cannot write the package: ") + e.what());
  }
  if (containerStart + tail.size() >= kSetupFileLimit) {
    throw KitError(codes::kTooLarge,
                   "the setup file would be " + SizeText(containerStart + tail.size()) + "; it must stay below 2 GiB");
  }
  out.Write(tail);

  // The setup finds the first marker in the last 6000 bytes; one in the stub
  // or the data in front of ours would hide the package.
  const std::span<const std::uint8_t> last = out.last();
  const std::uint64_t found = pkg::FindPackageTrailer(last);
  if (found != last.size()) {
    throw KitError(codes::kReadBackFailed, "the setup file would not read back: a package marker lies at offset " +
                                               std::to_string(out.written() - last.size() + found - 8) +
                                               ", before the package's own (does the stub already carry a package?)");
  }
  const std::size_t at = tail.size() - 12;  // the masked checksum, in front of the marker
  const std::uint32_t checksum = pkg::UnmaskTrailerWord(
      static_cast<std::uint32_t>(tail[at]) | (static_cast<std::uint32_t>(tail[at + 1]) << 8) |
          (static_cast<std::uint32_t>(tail[at + 2]) << 16) | (static_cast<std::uint32_t>(tail[at + 3]) << 24),
      settings);
  out.file().Close();
  if (peChecksumField) WriteWord(out.file().path(), *peChecksumField, out.peChecksum());
  Sha256 digest;
  ReadBack(out.file().path(), out.written(), checksum, tail, headerData, settings, digest);
  const std::string& sign = !options.sign.empty() ? options.sign : manifest.sign;
  if (!sign.empty() && !options.noSign) {
    if (std::unique_ptr<TemporaryFile> signedFile = SignSetupFile(out.file().path(), output, sign)) {
      out.file().ReplaceWith(signedFile->path());
      signedFile->Release();
    }
    done.signedFile = true;
  }
  done.sha256 = done.signedFile ? Sha256OfFile(out.file().path()) : digest.HexDigest();
  std::error_code sizeError;
  done.setupFileSize = fs::file_size(out.file().path(), sizeError);
  if (sizeError)
    throw KitError(codes::kSourceUnreadable,
                   "cannot read " + PathToUtf8(out.file().path()) + ": " + sizeError.message());
  out.file().Commit();
  folder.Keep();
  done.checksum = checksum;
  done.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (report) *report = std::move(done);
}

std::vector<std::uint8_t> BuildSetupImage(const Manifest& manifest, std::span<const std::uint8_t> stub,
                                          unsigned threads, BuildReport* report) {
  // A private folder for the stub and the output.
  const fs::path folder = fs::temp_directory_path() / ("setupkit-image-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::error_code ec;
  if (!fs::create_directory(folder, ec))
    throw KitError(codes::kOutputUnwritable, "cannot create " + PathToUtf8(folder));
  struct RemoveFolder {
    fs::path path;
    ~RemoveFolder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removeFolder{folder};
  WriteFileBytes(folder / "stub.exe", stub);
  BuildOptions options;
  options.threads = threads;
  BuildSetupFile(manifest, folder / "stub.exe", folder / "setup.exe", options, report);
  return ReadFileBytes(folder / "setup.exe");
}

void BuildFromManifest(const fs::path& manifest, const fs::path& stub, const fs::path& output, BuildReport* report,
                       const BuildOptions& options) {
  RefuseOutputOverInput(output, manifest, "the manifest");
  ManifestInputs inputs;
  inputs.defines = options.defines;
  BuildSetupFile(LoadManifest(manifest, inputs), stub, output, options, report);
}

}  // namespace setupkit
