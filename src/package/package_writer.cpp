// Writing a setup file: the program image, the packed files, the encrypted
// header data container and the trailer.
#include "package/package_writer.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "package/checksum.h"
#include "package/container.h"
#include "package/errors.h"
#include "package/trailer.h"

namespace setup::package {
namespace {

// Every offset and size of the format is a signed 32-bit number.
constexpr std::uint64_t kMaxSetupFile = (std::uint64_t{1} << 31) - 1;

void AppendLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

template <typename T>
void AppendRecord(std::vector<std::uint8_t>& out, const T& record) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
  out.insert(out.end(), p, p + sizeof(T));
}

void CheckSize(std::uint64_t size, std::string_view what) {
  if (size > kMaxSetupFile)
    throw PackageError("the setup file would reach 2 GiB (" + std::string(what) + ")");
}

void CheckContents(std::span<const std::uint8_t> programImage, const PackageContents& c) {
  if (programImage.size() < kChecksumStart)
    throw PackageError("the program image must be at least " + std::to_string(kChecksumStart) + " bytes long");
  if (c.files.size() != c.items.size())
    throw PackageError("the package needs one setup item per file (" + std::to_string(c.files.size()) +
                       " files, " + std::to_string(c.items.size()) + " items)");
  if (c.files.empty() || c.files.size() > static_cast<std::size_t>(kMaxEntries))
    throw PackageError("a package holds 1 to " + std::to_string(kMaxEntries) + " entries, not " +
                       std::to_string(c.files.size()));
  const PackageHeader& h = c.header;
  if (!h.OptionsCaption.valid() || !h.OptionsHeading.valid() || !h.DoneText.valid() || !h.FailText.valid() ||
      !h.UpdateDoneText.valid() || !h.UpdateFailText.valid() || !h.Title.valid())
    throw PackageError("a header text's length byte exceeds its field");
  for (const auto& f : c.files)
    if (!f.entry.Name.valid()) throw PackageError("a file name's length byte exceeds its field");
  for (const auto& i : c.items)
    if (!i.FileName.valid() || !i.Parameters.valid() || !i.Caption.valid())
      throw PackageError("a setup item text's length byte exceeds its field");
  CheckSize(c.picture.size(), "picture");
}

}  // namespace

std::vector<std::uint8_t> Bzip2Compress(std::span<const std::uint8_t> data, int level) {
  bz_stream bz{};
  if (const int rc = BZ2_bzCompressInit(&bz, level, 0, 0); rc != BZ_OK)
    throw PackageError("bzip2: cannot start compression (error " + std::to_string(rc) + ")");
  struct End {
    bz_stream* s;
    ~End() { BZ2_bzCompressEnd(s); }
  } end{&bz};

  std::vector<std::uint8_t> out(data.size() / 2 + 1024);
  std::size_t used = 0, made = 0;
  for (;;) {
    if (made == out.size()) out.resize(out.size() * 2);
    const std::size_t inLeft = data.size() - used;
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(data.data() + used));
    bz.avail_in = static_cast<unsigned>(std::min<std::size_t>(inLeft, UINT_MAX));
    bz.next_out = reinterpret_cast<char*>(out.data() + made);
    bz.avail_out = static_cast<unsigned>(std::min<std::size_t>(out.size() - made, UINT_MAX));
    const unsigned availIn = bz.avail_in, availOut = bz.avail_out;
    const bool last = inLeft == availIn;
    const int rc = BZ2_bzCompress(&bz, last ? BZ_FINISH : BZ_RUN);
    used += availIn - bz.avail_in;
    made += availOut - bz.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK)
      throw PackageError("bzip2: compression failed (error " + std::to_string(rc) + ")");
  }
  out.resize(made);
  return out;
}

// Layout of the header data: file table, setup-item table, picture, then the
// 356-byte header. Stored positions are the container's start plus the
// position in the header data; the container starts right behind the packed
// files, so its start is known before the header data is compressed.
std::vector<std::uint8_t> MakeHeaderData(PackageHeader header, std::span<const TFilesEntry> table,
                                         std::span<const SetupRecord> items, std::span<const std::uint8_t> picture,
                                         std::uint64_t containerStart) {
  const std::size_t count = table.size();
  const std::uint64_t fileTableAt = 0;
  const std::uint64_t setupTableAt = fileTableAt + count * sizeof(TFilesEntry);
  const std::uint64_t pictureAt = setupTableAt + count * sizeof(SetupRecord);
  const std::uint64_t headerAt = pictureAt + picture.size();
  CheckSize(picture.size(), "picture");
  CheckSize(containerStart + headerAt + sizeof(PackageHeader), "header data positions");

  header.EntryCount = static_cast<std::int32_t>(count);
  header.FileTableOffset = static_cast<std::int32_t>(containerStart + fileTableAt);
  header.SetupTableOffset = static_cast<std::int32_t>(containerStart + setupTableAt);
  header.SetupTableSize = static_cast<std::int32_t>(count * sizeof(SetupRecord));
  if (picture.empty()) {
    header.PictureOffset = 0;
    header.PictureSize = 0;
  } else {
    header.PictureOffset = static_cast<std::int32_t>(containerStart + pictureAt);
    header.PictureSize = static_cast<std::int32_t>(picture.size());
  }

  std::vector<std::uint8_t> headerData;
  headerData.reserve(static_cast<std::size_t>(headerAt + sizeof(PackageHeader)));
  for (const auto& e : table) AppendRecord(headerData, e);
  for (const auto& i : items) AppendRecord(headerData, i);
  headerData.insert(headerData.end(), picture.begin(), picture.end());
  AppendRecord(headerData, header);
  return headerData;
}

std::vector<std::uint8_t> MakePackageTail(std::span<const std::uint8_t> headerData, std::uint32_t checksumSoFar,
                                          std::uint64_t containerStart, const PackageSettings& settings) {
  const Block vector = settings.containerVector;
  std::vector<std::uint8_t> tail = EncryptContainer(Bzip2Compress(headerData), settings.containerKeyText, vector);
  const std::size_t containerSize = tail.size();
  CheckSize(containerStart + containerSize + kTrailerSize, "container");
  AppendLE32(tail, MaskTrailerWord(static_cast<std::uint32_t>(containerSize), settings));
  // The checksum runs on over the container and the masked size.
  const std::uint32_t crc = PackageChecksum(checksumSoFar, tail);
  AppendLE32(tail, MaskTrailerWord(crc, settings));
  const auto marker = PackageMarker();
  tail.insert(tail.end(), marker.begin(), marker.end());
  return tail;
}

std::vector<std::uint8_t> WriteSetupFile(std::span<const std::uint8_t> programImage, const PackageContents& contents,
                                         const PackageSettings& settings) {
  CheckContents(programImage, contents);
  const bool packed = contents.header.PackMode == kPackModeBzip2;
  const std::size_t count = contents.files.size();

  std::vector<std::uint8_t> out(programImage.begin(), programImage.end());
  std::vector<TFilesEntry> table;
  table.reserve(count);
  for (const auto& file : contents.files) {
    std::vector<std::uint8_t> made;
    std::span<const std::uint8_t> stored = file.data;
    if (packed) {
      if (file.compressed.empty()) made = Bzip2Compress(file.data);
      stored = file.compressed.empty() ? std::span<const std::uint8_t>(made) : file.compressed;
    }
    CheckSize(std::uint64_t{out.size()} + stored.size(), file.entry.Name.bytes());
    TFilesEntry entry = file.entry;
    entry.Offset = static_cast<std::int32_t>(out.size());
    entry.Size = static_cast<std::int32_t>(stored.size());
    table.push_back(entry);
    out.insert(out.end(), stored.begin(), stored.end());
  }

  const std::uint64_t containerStart = out.size();
  const std::vector<std::uint8_t> headerData =
      MakeHeaderData(contents.header, table, contents.items, contents.picture, containerStart);
  const std::uint32_t crcSoFar = PackageChecksum(0, std::span(out).subspan(kChecksumStart));
  const std::vector<std::uint8_t> tail = MakePackageTail(headerData, crcSoFar, containerStart, settings);
  out.insert(out.end(), tail.begin(), tail.end());

  // The reader takes the lowest marker in the last 6000 bytes; one standing
  // earlier (in stored file data, say) would hide the real trailer.
  if (FindPackageTrailer(out) != out.size())
    throw PackageError("the package data holds the trailer marker close to its end; the setup file would be unreadable");
  return out;
}

}  // namespace setup::package
