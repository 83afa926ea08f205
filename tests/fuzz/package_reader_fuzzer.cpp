// libFuzzer target for the package reader. Each input is tried three ways:
//   1. as a setup file, unchanged;
//   2. as a setup file whose trailer checksum is made to match, so that
//      mutations reach the container and the header data;
//   3. as decompressed header data, sealed into a setup file behind a
//      512-byte program image (compressed, encrypted, trailer added).
// Whatever loads has its packed files read back through PackedFileData and,
// for packages of bzip2 files, a bounded Bzip2Reader.
#include <bzlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "package/bzip2_reader.h"
#include "package/checksum.h"
#include "package/container.h"
#include "package/errors.h"
#include "package/package_reader.h"
#include "package/trailer.h"

namespace {

using namespace setup::package;

// Decompressed output read per packed file before moving on.
constexpr std::size_t kMaxFileOutput = std::size_t{4} << 20;
// The program image in front of sealed header data; positions in the header
// data are therefore 512 + their place in it.
constexpr std::size_t kSealedImageSize = 512;

void Require(bool condition) {
  if (!condition) std::abort();
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void ReadFiles(std::span<const std::uint8_t> image, const Package& p) {
  std::vector<std::uint8_t> buffer(Bzip2Reader::kRequestSize);
  for (const auto& entry : p.files) {
    try {
      const auto data = PackedFileData(image, entry);
      if (p.header.PackMode != kPackModeBzip2) {
        (void)PackageChecksum(0, data);
        continue;
      }
      Bzip2Reader reader(data);
      std::size_t total = 0;
      while (total < kMaxFileOutput) {
        const std::size_t n = reader.Read(buffer);
        if (n == 0) break;
        total += n;
      }
    } catch (const PackageError&) {
    }
  }
}

void Load(std::span<const std::uint8_t> image) {
  const LoadResult r = ReadPackage(image, BuiltInSettings());
  if (r.failure != LoadFailure::None) {
    Require(r.package.files.empty() && r.package.items.empty());
    return;
  }
  const Package& p = r.package;
  Require(p.header.EntryCount >= 1 && p.header.EntryCount <= kMaxEntries);
  Require(p.files.size() == static_cast<std::size_t>(p.header.EntryCount));
  Require(p.items.size() == p.files.size());
  Require(p.header.Title.valid() && p.header.DoneText.valid());
  if (p.picture) Require(p.picture->size() == static_cast<std::size_t>(p.header.PictureSize));
  ReadFiles(image, p);
}

// A copy of `image` whose stored checksum matches its contents, or nothing
// when it has no readable trailer.
bool FixChecksum(std::span<const std::uint8_t> image, std::vector<std::uint8_t>& fixed) {
  const std::uint64_t end = FindPackageTrailer(image);
  if (end < kChecksumStart + 12) return false;
  fixed.assign(image.begin(), image.end());
  const auto crc = PackageChecksum(0, std::span(fixed).subspan(kChecksumStart, end - 12 - kChecksumStart));
  Put32(fixed, end - 12, MaskTrailerWord(crc, BuiltInSettings()));
  return true;
}

// One bzip2 stream with 100k blocks: much cheaper to set up than the
// writer's 900k blocks under AddressSanitizer, and just as valid.
std::vector<std::uint8_t> CompressSmall(std::span<const std::uint8_t> data) {
  unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
  std::vector<std::uint8_t> out(size);
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                          const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                          static_cast<unsigned>(data.size()), 1, 0, 0);
  Require(rc == BZ_OK);
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> SealHeaderData(std::span<const std::uint8_t> headerData) {
  const PackageSettings& s = BuiltInSettings();
  std::vector<std::uint8_t> out(kSealedImageSize, 0);
  const auto container = EncryptContainer(CompressSmall(headerData), s.containerKeyText, s.containerVector);
  out.insert(out.end(), container.begin(), container.end());
  out.resize(out.size() + 8);
  Put32(out, out.size() - 8, MaskTrailerWord(static_cast<std::uint32_t>(container.size()), s));
  const auto crc = PackageChecksum(0, std::span(out).subspan(kChecksumStart, out.size() - 4 - kChecksumStart));
  Put32(out, out.size() - 4, MaskTrailerWord(crc, s));
  const auto marker = PackageMarker();
  out.insert(out.end(), marker.begin(), marker.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  Load(input);
  std::vector<std::uint8_t> fixed;
  if (FixChecksum(input, fixed)) Load(fixed);
  Load(SealHeaderData(input));
  return 0;
}
