// Random access to a setup file's bytes, or to a part of them, so that the
// package can be read in bounded pieces rather than held in memory whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace setup::package {

// Bytes that can be read at any offset, from several threads at once.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes.
  virtual std::uint64_t Size() const = 0;
  // Fills `out` with the bytes from `offset` on. Raises PackageError when
  // the range does not lie inside; a failing read raises what the
  // underlying file raises.
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// The bytes of a span held in memory.
class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// `size` bytes of another source from `offset` on; the range is checked
// when the slice is made.
class SliceSource final : public ByteSource {
 public:
  // Raises PackageError when the range does not lie inside `whole`.
  SliceSource(const ByteSource& whole, std::uint64_t offset, std::uint64_t size);
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  const ByteSource& whole_;
  std::uint64_t offset_;
  std::uint64_t size_;
};

// True when `count` bytes from `offset` lie inside `size` bytes.
inline bool RangeInside(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

// `count` bytes from `offset` as a buffer of their own; the caller bounds
// `count`. Raises PackageError when the range does not lie inside.
std::vector<std::uint8_t> ReadRange(const ByteSource& source, std::uint64_t offset, std::size_t count);

}  // namespace setup::package
