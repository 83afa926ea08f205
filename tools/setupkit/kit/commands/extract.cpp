// The `extract` command: unpack a setup file's files into a folder.
#include "kit/commands/extract.h"

#include <string>

#include "kit/check/strict_bzip2.h"
#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/core/windows1252.h"
#include "kit/io/file_io.h"
#include "package/errors.h"
#include "package/package_reader.h"
#include "package/records.h"
#include "package/settings.h"
#include "package/trailer.h"

namespace setupkit {
namespace fs = std::filesystem;
namespace pkg = setup::package;

std::vector<fs::path> ExtractSetupFile(std::span<const std::uint8_t> image, const fs::path& folder) {
  const pkg::LoadResult loaded = pkg::ReadPackage(image, pkg::BuiltInSettings());
  if (loaded.failure != pkg::LoadFailure::None) {
    // No marker, or no trailer where the layout puts one: no setup file at all.
    const bool noPackage = loaded.detail.empty() || loaded.failure == pkg::LoadFailure::NoMarker ||
                           pkg::LocatePackageTrailer(image).fault == pkg::TrailerFault::NoTrailer;
    throw KitError(
        noPackage ? codes::kNotASetupFile : codes::kSetupDamaged,
        "the package cannot be read: " + (loaded.detail.empty() ? std::string("not a setup file") : loaded.detail));
  }
  const pkg::Package& package = loaded.package;

  std::vector<std::string> names;
  for (std::size_t i = 0; i < package.files.size(); ++i) {
    const std::string_view raw = package.files[i].Name.bytes();
    const std::string name = DecodeWindows1252(raw);
    if (raw.empty() || raw == "." || raw == ".." || raw.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos) {
      throw KitError(codes::kExtractRefused, "file " + std::to_string(i) + " (\"" + name +
                                                 "\"): refusing a name that is not a plain file name");
    }
    names.push_back(name);
  }

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw KitError(codes::kOutputUnwritable, "cannot create " + PathToUtf8(folder) + ": " + ec.message());

  std::vector<fs::path> written;
  for (std::size_t i = 0; i < package.files.size(); ++i) {
    const std::string where = "file " + std::to_string(i) + " (\"" + names[i] + "\")";
    std::span<const std::uint8_t> data;
    try {
      data = pkg::PackedFileData(image, package.files[i]);
    } catch (const pkg::PackageError& e) {
      throw KitError(codes::kSetupDamaged, where + ": " + e.what());
    }
    std::vector<std::uint8_t> unpacked;
    if (package.header.PackMode == pkg::kPackModeBzip2) {
      try {
        DecodeBzip2Strictly(data, &unpacked);
      } catch (const KitError& e) {
        throw KitError(codes::kSetupDamaged, where + ": " + e.what());
      }
      data = unpacked;
    }
    const fs::path target = folder / PathFromUtf8(names[i]);
    WriteFileBytes(target, data);
    written.push_back(target);
  }
  return written;
}

}  // namespace setupkit
