// Decompression of one bzip2 stream with libbz2, delivered on request; an
// input in memory is handed to the library at once, an input read from a
// source one window after another.
#include "package/bzip2_reader.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "package/errors.h"

namespace setup::package {

struct Bzip2Reader::Stream {
  bz_stream bz{};
  std::span<const std::uint8_t> input;  // the bytes at hand: all of them, or the current window
  std::size_t consumed = 0;  // bytes of `input` handed to the library and used
  const ByteSource* source = nullptr;   // read window by window, when given
  std::uint64_t nextRead = 0;           // the source's next byte to read
  std::vector<std::uint8_t> window;     // the source's bytes at hand

  // Reads the source's next window once the one at hand is used up.
  void Refill() {
    if (!source || consumed < input.size() || nextRead >= source->Size()) return;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(source->Size() - nextRead, window.size()));
    source->ReadAt(nextRead, std::span(window).first(count));
    nextRead += count;
    input = std::span<const std::uint8_t>(window).first(count);
    consumed = 0;
  }
  // True when bytes of the input are left that the library has not used.
  bool InputLeft() const { return consumed != input.size() || (source && nextRead < source->Size()); }
  bool ended = false;        // end of stream reached or input exhausted
  bool complete = false;     // the stream's end marker was read
};

Bzip2Reader::Bzip2Reader(std::span<const std::uint8_t> input) : stream_(std::make_unique<Stream>()) {
  stream_->input = input;
  if (const int rc = BZ2_bzDecompressInit(&stream_->bz, 0, 0); rc != BZ_OK)
    throw PackageError("bzip2: cannot start decompression (error " + std::to_string(rc) + ")");
}

Bzip2Reader::Bzip2Reader(const ByteSource& input, std::size_t window) : stream_(std::make_unique<Stream>()) {
  stream_->source = &input;
  stream_->window.resize(std::max<std::size_t>(window, 1));
  if (const int rc = BZ2_bzDecompressInit(&stream_->bz, 0, 0); rc != BZ_OK)
    throw PackageError("bzip2: cannot start decompression (error " + std::to_string(rc) + ")");
}

Bzip2Reader::~Bzip2Reader() { BZ2_bzDecompressEnd(&stream_->bz); }

// Delivers decompressed bytes. A stream cut short ends quietly where the
// input ends; damaged data and bytes behind the stream's end raise an error.
std::size_t Bzip2Reader::Read(std::span<std::uint8_t> out) {
  Stream& s = *stream_;
  if (s.ended || out.empty()) return 0;
  std::size_t produced = 0;
  while (produced < out.size()) {
    s.Refill();
    const std::size_t inLeft = s.input.size() - s.consumed;
    const std::size_t outLeft = out.size() - produced;
    s.bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(s.input.data() + s.consumed));
    s.bz.avail_in = static_cast<unsigned>(std::min<std::size_t>(inLeft, UINT_MAX));
    s.bz.next_out = reinterpret_cast<char*>(out.data() + produced);
    s.bz.avail_out = static_cast<unsigned>(std::min<std::size_t>(outLeft, UINT_MAX));
    const unsigned availIn = s.bz.avail_in;
    const unsigned availOut = s.bz.avail_out;

    const int rc = BZ2_bzDecompress(&s.bz);
    const std::size_t usedIn = availIn - s.bz.avail_in;
    const std::size_t madeOut = availOut - s.bz.avail_out;
    s.consumed += usedIn;
    produced += madeOut;

    if (rc == BZ_STREAM_END) {
      s.ended = true;
      s.complete = true;
      if (s.InputLeft()) throw PackageError("bzip2: trailing data behind the end of the stream");
      break;
    }
    if (rc != BZ_OK) {
      s.ended = true;
      throw PackageError("bzip2: damaged data (error " + std::to_string(rc) + ")");
    }
    if (usedIn == 0 && madeOut == 0) {
      // No progress with room for output: the input is used up before the
      // stream's end, i.e. the stream was cut short.
      s.ended = true;
      break;
    }
  }
  return produced;
}

bool Bzip2Reader::Complete() const { return stream_->complete; }

std::vector<std::uint8_t> Bzip2DecompressAll(std::span<const std::uint8_t> input, std::size_t limit) {
  Bzip2Reader reader(input);
  std::vector<std::uint8_t> out;
  for (;;) {
    const std::size_t old = out.size();
    // Ask for one byte beyond the limit at most, so an oversized stream is
    // noticed without ever holding much more than `limit` bytes.
    const std::size_t room = limit - old;
    const std::size_t request = room >= Bzip2Reader::kRequestSize ? Bzip2Reader::kRequestSize : room + 1;
    out.resize(old + request);
    const std::size_t got = reader.Read(std::span(out).subspan(old));
    out.resize(old + got);
    if (got == 0) break;
    if (out.size() > limit) throw PackageError("bzip2: decompressed data exceeds " + std::to_string(limit) + " bytes");
  }
  return out;
}

}  // namespace setup::package
