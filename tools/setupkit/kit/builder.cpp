// The `build` command: manifest and stub in, setup file out.
#include "kit/builder.h"

#include <cstring>
#include <string>

#include "kit/file_io.h"
#include "kit/kit_error.h"
#include "kit/parallel_pack.h"
#include "kit/paths.h"
#include "package/errors.h"
#include "package/package_reader.h"
#include "package/settings.h"
#include "package/trailer.h"

namespace setupkit {
namespace fs = std::filesystem;
namespace pkg = setup::package;

namespace {

template <std::size_t N>
void SetText(pkg::ShortText<N>& field, const std::string& bytes) {
  // The manifest reader already refused longer texts.
  field.length = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(field.text, bytes.data(), bytes.size());
}

std::string SizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// Stored files are copied as they are, so their sizes alone can show that
// the setup file cannot stay below the limit; refuse before reading them.
void RefuseOversizedStoredPackage(const Manifest& manifest, std::int32_t packMode, std::uint64_t stubSize) {
  if (packMode == pkg::kPackModeBzip2) return;
  std::uint64_t total = stubSize + pkg::kTrailerSize + 16;  // trailer and the smallest container
  for (const ManifestItem& item : manifest.items) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(item.source, ec);
    if (ec) throw KitError(item.label + ": cannot read source " + PathToUtf8(item.source) + ": " + ec.message());
    total += size;
    if (total >= kSetupFileLimit) {
      throw KitError(item.label + ": with this file the setup file would reach " + SizeText(total) +
                     "; it must stay below 2 GiB");
    }
  }
}

}  // namespace

pkg::PackageContents MakePackageContents(const Manifest& manifest) {
  pkg::PackageContents contents;
  pkg::PackageHeader& h = contents.header;
  h.PackMode = manifest.packMode;
  h.Flags = manifest.adminCheck ? pkg::kAdminCheckFlag : 0;
  h.VersionMajor = manifest.versionMajor;
  h.VersionMinor = manifest.versionMinor;
  h.VersionBuild = manifest.versionBuild;
  SetText(h.Title, manifest.title);
  SetText(h.OptionsCaption, manifest.optionsCaption);
  SetText(h.OptionsHeading, manifest.optionsHeading);
  SetText(h.DoneText, manifest.doneText);
  SetText(h.FailText, manifest.failText);
  SetText(h.UpdateDoneText, manifest.updateDoneText);
  SetText(h.UpdateFailText, manifest.updateFailText);

  for (const ManifestItem& item : manifest.items) {
    pkg::FileToPack file;
    SetText(file.entry.Name, item.name);
    try {
      file.data = ReadFileBytes(item.source);
    } catch (const KitError& e) {
      throw KitError(item.label + ": " + e.what());
    }
    contents.files.push_back(std::move(file));

    pkg::SetupRecord record{};
    SetText(record.FileName, item.name);
    SetText(record.Parameters, item.parameters);
    SetText(record.Caption, item.caption);
    record.Kind = item.kind;
    record.Optional = item.optional ? 1 : 0;
    record.DefaultChecked = item.defaultChecked ? 1 : 0;
    record.AbortOnFailure = item.abortOnFailure ? 1 : 0;
    record.Order = item.order;
    contents.items.push_back(record);
  }
  if (manifest.picture) {
    try {
      contents.picture = ReadFileBytes(*manifest.picture);
    } catch (const KitError& e) {
      throw KitError(std::string("package: picture: ") + e.what());
    }
  }
  return contents;
}

std::vector<std::uint8_t> BuildSetupImage(const Manifest& manifest, std::span<const std::uint8_t> stub,
                                          unsigned threads, BuildReport* report) {
  if (!manifest.packModeAuto) RefuseOversizedStoredPackage(manifest, manifest.packMode, stub.size());
  pkg::PackageContents contents = MakePackageContents(manifest);
  BuildReport chosen{manifest.packMode, "as the manifest asks"};
  if (manifest.packModeAuto || manifest.packMode == pkg::kPackModeBzip2) {
    CompressFilesSideBySide(contents.files, threads, manifest.blockSize);
  }
  if (manifest.packModeAuto) {
    std::uint64_t plain = 0, packed = 0;
    for (const pkg::FileToPack& file : contents.files) {
      plain += file.data.size();
      packed += file.compressed.size();
    }
    const PackModeChoice choice = ChooseAutoPackMode(plain, packed);
    chosen = {choice.packMode, "auto: " + choice.reason};
    contents.header.PackMode = choice.packMode;
    if (choice.packMode != pkg::kPackModeBzip2) {
      for (pkg::FileToPack& file : contents.files) std::vector<std::uint8_t>().swap(file.compressed);
      RefuseOversizedStoredPackage(manifest, choice.packMode, stub.size());
    }
  }
  if (report) *report = chosen;
  const pkg::PackageSettings& settings = pkg::BuiltInSettings();
  std::vector<std::uint8_t> image;
  try {
    image = pkg::WriteSetupFile(stub, contents, settings);
  } catch (const pkg::PackageError& e) {
    throw KitError(std::string("cannot write the package: ") + e.what());
  }
  if (image.size() >= kSetupFileLimit) {
    throw KitError("the setup file would be " + SizeText(image.size()) + "; it must stay below 2 GiB");
  }
  // The setup finds the first marker in the last 6000 bytes; one in the stub
  // or the data in front of ours would hide the package.
  const std::uint64_t trailerEnd = pkg::FindPackageTrailer(image);
  if (trailerEnd != image.size()) {
    throw KitError("the setup file would not read back: a package marker lies at offset " +
                   std::to_string(trailerEnd - 8) + ", before the package's own (does the stub already carry a package?)");
  }
  const pkg::LoadResult check = pkg::ReadPackage(image, settings);
  if (check.failure != pkg::LoadFailure::None) {
    throw KitError("the setup file would not read back: " + check.detail);
  }
  return image;
}

void BuildSetupFile(const Manifest& manifest, const fs::path& stub, const fs::path& output, unsigned threads,
                    BuildReport* report) {
  std::vector<std::uint8_t> stubImage;
  try {
    stubImage = ReadFileBytes(stub);
  } catch (const KitError& e) {
    throw KitError(std::string("stub: ") + e.what());
  }
  const std::vector<std::uint8_t> image = BuildSetupImage(manifest, stubImage, threads, report);
  WriteFileAtomically(output, image);
}

void BuildFromManifest(const fs::path& manifest, const fs::path& stub, const fs::path& output,
                       BuildReport* report) {
  BuildSetupFile(LoadManifest(manifest), stub, output, 0, report);
}

}  // namespace setupkit
