// Byte sources over memory and over parts of other sources (byte_source.h).
#include "package/byte_source.h"

#include <cstring>
#include <string>

#include "package/errors.h"

namespace setup::package {
namespace {

void CheckRange(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  if (!RangeInside(offset, count, size))
    throw PackageError("a read of " + std::to_string(count) + " bytes at offset " + std::to_string(offset) +
                       " reaches outside the " + std::to_string(size) + " bytes of the setup file");
}

}  // namespace

void SpanSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  CheckRange(offset, out.size(), bytes_.size());
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

SliceSource::SliceSource(const ByteSource& whole, std::uint64_t offset, std::uint64_t size)
    : whole_(whole), offset_(offset), size_(size) {
  CheckRange(offset, size, whole.Size());
}

void SliceSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  CheckRange(offset, out.size(), size_);
  whole_.ReadAt(offset_ + offset, out);
}

std::vector<std::uint8_t> ReadRange(const ByteSource& source, std::uint64_t offset, std::size_t count) {
  CheckRange(offset, count, source.Size());
  std::vector<std::uint8_t> bytes(count);
  source.ReadAt(offset, bytes);
  return bytes;
}

}  // namespace setup::package
