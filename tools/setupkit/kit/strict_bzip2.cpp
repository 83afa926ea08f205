// One bzip2 stream decoded with libbz2, refusing anything but a complete,
// undamaged stream with nothing behind it.
#include "kit/strict_bzip2.h"

#include <bzlib.h>

#include <limits>
#include <string>

#include "kit/kit_error.h"

namespace setupkit {
namespace {

// A libbz2 decompression stream, ended when the owner goes.
class Decompressor {
 public:
  Decompressor() {
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw KitError("bzip2: out of memory");
  }
  ~Decompressor() { BZ2_bzDecompressEnd(&stream_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  bz_stream& stream() { return stream_; }

 private:
  bz_stream stream_{};
};

}  // namespace

std::uint64_t DecodeBzip2Strictly(std::span<const std::uint8_t> input, std::vector<std::uint8_t>* out,
                                  std::uint64_t limit) {
  Decompressor decompressor;
  bz_stream& s = decompressor.stream();
  std::uint64_t total = 0;
  std::vector<char> chunk(1 << 16);
  std::size_t consumed = 0;
  for (;;) {
    // Feed at most one unsigned int's worth at a time.
    if (s.avail_in == 0 && consumed < input.size()) {
      const std::size_t step =
          std::min<std::size_t>(input.size() - consumed, std::numeric_limits<unsigned>::max());
      s.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data() + consumed));
      s.avail_in = static_cast<unsigned>(step);
      consumed += step;
    }
    s.next_out = chunk.data();
    s.avail_out = static_cast<unsigned>(chunk.size());
    const int rc = BZ2_bzDecompress(&s);
    const std::size_t produced = chunk.size() - s.avail_out;
    total += produced;
    if (total > limit) throw KitError("bzip2 stream decodes to more than " + std::to_string(limit) + " bytes");
    if (out) out->insert(out->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (rc == BZ_STREAM_END) {
      if (s.avail_in != 0 || consumed != input.size()) {
        throw KitError("bzip2 stream ends before its stored size (" +
                       std::to_string(input.size() - consumed + s.avail_in) + " bytes trailing)");
      }
      return total;
    }
    if (rc != BZ_OK) throw KitError("bzip2 data is damaged (error " + std::to_string(rc) + ")");
    if (s.avail_in == 0 && consumed == input.size() && produced == 0) {
      throw KitError("bzip2 stream is cut short");
    }
  }
}

}  // namespace setupkit
