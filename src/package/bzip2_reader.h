// Decompression of one bzip2 stream held in memory, delivered on request.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "package/byte_source.h"

namespace setup::package {

// Reads one bzip2 stream from a byte range or a byte source. Damaged data and bytes behind the
// end of the stream raise PackageError; a stream cut short simply ends.
class Bzip2Reader {
 public:
  // The size of each decompression request made by the package code.
  static constexpr std::size_t kRequestSize = 65536;

  explicit Bzip2Reader(std::span<const std::uint8_t> input);
  // Reads the stream from `input`, `window` bytes at a time, so that only
  // one window of it is held; gives the same bytes and errors as a reader
  // over the whole input in memory. Read errors of `input` pass through.
  // `input` must outlive the reader.
  Bzip2Reader(const ByteSource& input, std::size_t window);
  ~Bzip2Reader();
  Bzip2Reader(const Bzip2Reader&) = delete;
  Bzip2Reader& operator=(const Bzip2Reader&) = delete;

  // Fills `out` with up to out.size() decompressed bytes; 0 at the end.
  std::size_t Read(std::span<std::uint8_t> out);

  // True once the stream's end marker was read; false while reading and
  // after a stream that was cut short ended.
  bool Complete() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// Decompresses a whole stream, refusing output beyond `limit` bytes.
std::vector<std::uint8_t> Bzip2DecompressAll(std::span<const std::uint8_t> input, std::size_t limit);

}  // namespace setup::package
