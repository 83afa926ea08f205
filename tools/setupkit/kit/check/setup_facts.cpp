// Reading facts out of a built setup file for inspect and verify.
#include "kit/check/setup_facts.h"

#include <algorithm>
#include <cstring>

#include "kit/check/strict_bzip2.h"
#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/windows1252.h"
#include "package/checksum.h"
#include "package/errors.h"
#include "package/records.h"
#include "package/settings.h"
#include "package/trailer.h"

namespace setupkit {
namespace pkg = setup::package;

namespace {

std::uint32_t WordAt(std::span<const std::uint8_t> image, std::uint64_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, image.data() + offset, sizeof word);
  return word;
}

}  // namespace

std::optional<TrailerFacts> ReadTrailerFacts(std::span<const std::uint8_t> image) {
  const pkg::TrailerLocation location = pkg::LocatePackageTrailer(image);
  const std::uint64_t trailerEnd = location.trailerEnd;
  if (trailerEnd < pkg::kTrailerSize) return std::nullopt;
  const pkg::PackageSettings& settings = pkg::BuiltInSettings();
  TrailerFacts facts;
  facts.fileSize = image.size();
  facts.trailerEnd = trailerEnd;
  facts.place = location.place;
  const std::uint64_t trailerStart = trailerEnd - pkg::kTrailerSize;
  const std::uint32_t storedSize = WordAt(image, trailerStart);
  facts.containerSize = pkg::UnmaskTrailerWord(storedSize, settings);
  facts.storedChecksum = pkg::UnmaskTrailerWord(WordAt(image, trailerStart + 4), settings);
  facts.containerStart = static_cast<std::int64_t>(trailerStart) - static_cast<std::int64_t>(facts.containerSize);
  const std::uint64_t checkedEnd = trailerStart + 4;
  if (checkedEnd > pkg::kChecksumStart) {
    facts.computedChecksum =
        pkg::PackageChecksum(0, image.subspan(pkg::kChecksumStart, checkedEnd - pkg::kChecksumStart));
  }
  return facts;
}

std::vector<PackedFileFacts> CheckPackedFiles(std::span<const std::uint8_t> image, const pkg::Package& package) {
  std::vector<PackedFileFacts> result;
  for (const pkg::TFilesEntry& entry : package.files) {
    PackedFileFacts facts;
    facts.name = DecodeWindows1252(entry.Name.bytes());
    facts.offset = entry.Offset;
    facts.size = entry.Size;
    try {
      if (entry.Offset < 0 || entry.Size < 0 ||
          static_cast<std::uint64_t>(entry.Offset) + static_cast<std::uint64_t>(entry.Size) > package.containerStart) {
        throw KitError(codes::kSetupDamaged, "data at offset " + std::to_string(entry.Offset) + ", " +
                                                 std::to_string(entry.Size) +
                                                 " bytes, does not lie between the program image and the container");
      }
      const std::span<const std::uint8_t> data = pkg::PackedFileData(image, entry);
      if (package.header.PackMode == pkg::kPackModeBzip2 && data.size() >= 4 && data[0] == 'B' && data[1] == 'Z' &&
          data[2] == 'h' && data[3] >= '1' && data[3] <= '9') {
        facts.blockSize = data[3] - '0';
      }
      facts.unpackedSize = package.header.PackMode == pkg::kPackModeBzip2 ? DecodeBzip2Strictly(data, nullptr)
                                                                        : data.size();
    } catch (const KitError& e) {
      facts.problem = e.what();
    } catch (const pkg::PackageError& e) {
      facts.problem = e.what();
    }
    result.push_back(std::move(facts));
  }
  return result;
}


std::string PackModeName(std::int32_t packMode) {
  return packMode == pkg::kPackModeBzip2 ? "bzip2" : "stored";
}

}  // namespace setupkit
