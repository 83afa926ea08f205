// Decoding of one bzip2 stream held in memory, its blocks on worker threads
// when the stream allows it, the output in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace setup::package {

// Receives a stream's decoded bytes, in order.
class DecodedSink {
 public:
  virtual ~DecodedSink() = default;
  // Takes the next decoded bytes (at most 64 KiB at once with the default
  // settings).
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Drops everything written so far: decoding starts over from the first byte.
  virtual void Restart() = 0;
};

// How a stream was decoded.
enum class Bzip2Route {
  Sequential,               // by one Bzip2Reader, as a whole
  Parallel,                 // block by block on worker threads
  SequentialAfterParallel,  // the block-wise attempt gave up; then as a whole
};

// The settings of a block-wise decoding.
struct Bzip2DecodeSettings {
  unsigned threads = 1;                   // decoding threads; 0: as a whole
  std::size_t pieceSize = 65536;          // bytes per piece handed to the writer
  std::size_t queueLimit = 4u << 20;      // bytes of pieces waiting for the writer
};

// The decoding threads for this machine: one per processor the process may
// run on, at most 8 (each holds a decoder of up to 4 MB).
unsigned DefaultBzip2Threads();

// Decodes `input`, one bzip2 stream, into `sink`, and says how. The result is
// always what a Bzip2Reader over the whole input gives: the same bytes, and
// the same error (PackageError) at the same place for damaged data or bytes
// behind the stream; a stream cut short ends quietly. The stream's blocks are
// decoded side by side on `settings.threads` threads when its outline is
// sound (the header, one or more blocks, an end marker closing the input); each
// block's CRC and the combined CRC are checked, and whenever anything does
// not add up the sink is restarted (if anything was written) and the stream
// is decoded as a whole. Errors raised by the sink are passed on.
Bzip2Route DecodeBzip2Stream(std::span<const std::uint8_t> input, DecodedSink& sink,
                             const Bzip2DecodeSettings& settings);

}  // namespace setup::package
