// Reading a package out of a setup file: trailer, checksum, container,
// header data, header block and tables, with every failure told apart.
#include "package/package_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <new>
#include <string>
#include <vector>

#include "package/bzip2_reader.h"
#include "package/checksum.h"
#include "package/container.h"
#include "package/errors.h"
#include "package/file_names.h"
#include "package/trailer.h"
#include "platform/threads.h"

namespace setup::package {
namespace {

// Bytes read per piece while the checksum is computed.
constexpr std::size_t kChecksumPiece = std::size_t{1} << 20;
// A setup file of at least this many bytes has its checksum summed in parts
// on several threads, each part at least half this size; on at most this
// many threads.
constexpr std::uint64_t kParallelChecksumBytes = std::uint64_t{16} << 20;
constexpr unsigned kMaxChecksumThreads = 4;

std::uint32_t LoadLE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

LoadResult Failed(LoadFailure failure, std::string detail) {
  LoadResult r;
  r.failure = failure;
  r.detail = std::move(detail);
  return r;
}

// Copies up to `count` bytes from header data position `position` into `dest`:
// only what lies inside the data; nothing when the position is before it.
void CopyAvailable(std::span<const std::uint8_t> data, std::int64_t position, std::size_t count, void* dest) {
  if (position < 0 || static_cast<std::uint64_t>(position) >= data.size()) return;
  const std::size_t start = static_cast<std::size_t>(position);
  std::memcpy(dest, data.data() + start, std::min(count, data.size() - start));
}

void CheckHeader(const PackageHeader& h) {
  if (h.EntryCount < 1 || h.EntryCount > kMaxEntries)
    throw PackageError("entry count " + std::to_string(h.EntryCount) + " outside 1.." + std::to_string(kMaxEntries));
  if (h.SetupTableSize < 0 || static_cast<std::int64_t>(h.SetupTableSize) >
                                  std::int64_t{h.EntryCount} * static_cast<std::int64_t>(sizeof(SetupRecord)))
    throw PackageError("setup table size " + std::to_string(h.SetupTableSize) + " does not fit the entry count");
  if (h.FileTableOffset < 0 || h.SetupTableOffset < 0 || h.PictureOffset < 0 || h.PictureSize < 0)
    throw PackageError("negative table position or picture size in the header");
  if (!h.OptionsCaption.valid() || !h.OptionsHeading.valid() || !h.DoneText.valid() || !h.FailText.valid() ||
      !h.UpdateDoneText.valid() || !h.UpdateFailText.valid() || !h.Title.valid())
    throw PackageError("header text longer than its field");
}

// Each file is unpacked into the private temporary folder under its name,
// so a name that is no plain file name could write elsewhere.
void CheckFiles(const std::vector<TFilesEntry>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TFilesEntry& f = files[i];
    if (!f.Name.valid()) throw PackageError("file name longer than its field");
    if (const char* fault = FileNameFault(f.Name.bytes()))
      throw PackageError("the name of file " + std::to_string(i) + " is not a plain file name: it " + fault);
    if (f.Offset < 0 || f.Size < 0) throw PackageError("negative file offset or size");
  }
}

void CheckItems(const std::vector<SetupRecord>& items) {
  for (const auto& i : items)
    if (!i.FileName.valid() || !i.Parameters.valid() || !i.Caption.valid())
      throw PackageError("setup item text longer than its field");
}

// The checksum over `count` bytes from `offset`, read in bounded pieces.
std::uint32_t SerialChecksumOf(const ByteSource& image, std::uint64_t offset, std::uint64_t count) {
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(count, kChecksumPiece)));
  std::uint32_t crc = 0;
  while (count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
    image.ReadAt(offset, std::span(piece).first(n));
    crc = PackageChecksum(crc, std::span<const std::uint8_t>(piece).first(n));
    offset += n;
    count -= n;
  }
  return crc;
}

// The same checksum; a large range is summed in equal parts on a thread
// per processor and the parts' checksums joined. A thread that cannot be
// started leaves its part to this one.
std::uint32_t ChecksumOf(const ByteSource& image, std::uint64_t offset, std::uint64_t count) {
  const unsigned parts = count < kParallelChecksumBytes
                             ? 1u
                             : std::min({platform::ProcessorCount(), kMaxChecksumThreads,
                                         static_cast<unsigned>(count / (kParallelChecksumBytes / 2))});
  if (parts <= 1) return SerialChecksumOf(image, offset, count);
  const std::uint64_t partSize = count / parts;
  auto partOffset = [&](unsigned k) { return offset + partSize * k; };
  auto partCount = [&](unsigned k) { return k + 1 == parts ? count - partSize * k : partSize; };
  std::vector<std::uint32_t> sums(parts, 0);
  // Declared last, so that the threads are waited for before what they use goes.
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (unsigned k = 1; k < parts; ++k) {
    try {
      threads.push_back(std::make_unique<platform::Thread>(
          [&, k] { sums[k] = SerialChecksumOf(image, partOffset(k), partCount(k)); }));
    } catch (const std::runtime_error&) {
      sums[k] = SerialChecksumOf(image, partOffset(k), partCount(k));
    }
  }
  sums[0] = SerialChecksumOf(image, partOffset(0), partCount(0));
  for (auto& thread : threads) thread->Join();  // rethrows a part's read error
  std::uint32_t crc = sums[0];
  for (unsigned k = 1; k < parts; ++k) crc = JoinPackageChecksums(crc, sums[k], partCount(k));
  return crc;
}

LoadResult Read(const ByteSource& image, const PackageSettings& settings) {
  const TrailerLocation location = LocatePackageTrailer(image);
  if (location.fault != TrailerFault::None) return Failed(LoadFailure::General, location.detail);
  const std::uint64_t trailerEnd = location.trailerEnd;
  if (trailerEnd == 0)
    return Failed(LoadFailure::NoMarker, "no package marker in the last 6000 bytes (nor ahead of a signature)");
  if (trailerEnd < kChecksumStart + 12)
    return Failed(LoadFailure::General, "the file is too short for a package trailer");

  const std::vector<std::uint8_t> trailer = ReadRange(image, trailerEnd - kTrailerSize, kTrailerSize);
  const std::uint32_t storedSize = LoadLE32(trailer.data());
  const std::uint32_t storedCrc = LoadLE32(trailer.data() + 4);
  const std::uint32_t crc = ChecksumOf(image, kChecksumStart, trailerEnd - 12 - kChecksumStart);
  if (crc != UnmaskTrailerWord(storedCrc, settings)) return Failed(LoadFailure::Checksum, "checksum mismatch");

  const std::uint64_t containerSize = UnmaskTrailerWord(storedSize, settings);
  if (containerSize > trailerEnd - kTrailerSize)
    return Failed(LoadFailure::General, "the container would start before the file");
  const std::uint64_t containerStart = trailerEnd - kTrailerSize - containerSize;
  if (containerSize > kMaxContainer)
    return Failed(LoadFailure::General, "the container (" + std::to_string(containerSize) +
                                            " bytes) is larger than any header data can need");
  const std::vector<std::uint8_t> container =
      ReadRange(image, containerStart, static_cast<std::size_t>(containerSize));

  std::vector<std::uint8_t> data;
  {
    std::vector<std::uint8_t> plain;
    const Block vector = settings.containerVector;
    if (!DecryptContainer(container, plain, settings.containerKeyText, vector))
      return Failed(LoadFailure::Decryption, "container check block or length mismatch");
    data = Bzip2DecompressAll(plain, kMaxHeaderData);
  }
  if (data.size() < sizeof(PackageHeader))
    return Failed(LoadFailure::General, "header data shorter than the header block");

  LoadResult result;
  Package& pkg = result.package;
  pkg.containerStart = containerStart;
  std::memcpy(&pkg.header, data.data() + data.size() - sizeof(PackageHeader), sizeof(PackageHeader));
  const PackageHeader& h = pkg.header;
  CheckHeader(h);

  const auto base = static_cast<std::int64_t>(containerStart);
  const auto count = static_cast<std::size_t>(h.EntryCount);
  pkg.files.assign(count, TFilesEntry{});
  CopyAvailable(data, h.FileTableOffset - base, count * sizeof(TFilesEntry), pkg.files.data());
  pkg.items.assign(count, SetupRecord{});
  CopyAvailable(data, h.SetupTableOffset - base, static_cast<std::size_t>(h.SetupTableSize), pkg.items.data());
  CheckFiles(pkg.files);
  CheckItems(pkg.items);

  if (h.PictureOffset > 0 && h.PictureSize > 0) {
    const std::int64_t at = h.PictureOffset - base;
    if (at < 0 || static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(h.PictureSize) > data.size())
      throw PackageError("the picture lies outside the header data");
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
    pkg.picture.emplace(first, first + h.PictureSize);
  }
  result.failure = LoadFailure::None;
  return result;
}

}  // namespace

// Positions in the header are setup-file offsets of the header data as if it
// stood where the container stands: a table starts at its stored position
// minus the container's start. Packages beyond the format's limits (entry
// count, setup table size, text lengths, negative positions or sizes) are
// refused rather than read in part.
LoadResult ReadPackage(std::span<const std::uint8_t> image, const PackageSettings& settings) {
  return ReadPackage(SpanSource(image), settings);
}

LoadResult ReadPackage(const ByteSource& image, const PackageSettings& settings) {
  try {
    return Read(image, settings);
  } catch (const PackageError& e) {
    return Failed(LoadFailure::General, e.what());
  } catch (const std::bad_alloc&) {
    return Failed(LoadFailure::General, "out of memory while reading the package");
  } catch (const std::exception& e) {
    return Failed(LoadFailure::General, e.what());
  }
}

SliceSource PackedFileSource(const ByteSource& image, const TFilesEntry& entry) {
  if (entry.Offset < 0 || entry.Size < 0 ||
      static_cast<std::uint64_t>(entry.Offset) + static_cast<std::uint64_t>(entry.Size) > image.Size())
    throw PackageError("file data of \"" + std::string(entry.Name.bytes()) + "\" lies outside the setup file");
  return SliceSource(image, static_cast<std::uint64_t>(entry.Offset), static_cast<std::uint64_t>(entry.Size));
}

std::span<const std::uint8_t> PackedFileData(std::span<const std::uint8_t> image, const TFilesEntry& entry) {
  if (entry.Offset < 0 || entry.Size < 0 ||
      static_cast<std::uint64_t>(entry.Offset) + static_cast<std::uint64_t>(entry.Size) > image.size())
    throw PackageError("file data of \"" + std::string(entry.Name.bytes()) + "\" lies outside the setup file");
  return image.subspan(static_cast<std::size_t>(entry.Offset), static_cast<std::size_t>(entry.Size));
}

}  // namespace setup::package
