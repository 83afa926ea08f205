// Decoding of bzip2 streams held in memory, one stream or a run of them (one
// per file), their blocks on worker threads when the streams allow it, the
// output in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "package/byte_source.h"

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
  std::size_t blocksAhead = 64;           // blocks taken up ahead of the one being written
  std::size_t windowSize = 1u << 20;      // compressed bytes read at a time from a source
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

// Opens the sink of each stream of a run, one after the other in the run's
// order, on the thread that decodes the run.
class DecodedSinkOpener {
 public:
  virtual ~DecodedSinkOpener() = default;
  // The sink for stream `index`; the previous stream's sink is gone by then.
  virtual std::unique_ptr<DecodedSink> Open(std::size_t index) = 0;
};

// How a run of streams was decoded.
struct Bzip2RunSummary {
  std::size_t sequential = 0;               // streams decoded as a whole
  std::size_t parallel = 0;                 // streams decoded block by block
  std::size_t sequentialAfterParallel = 0;  // block by block given up, then as a whole
  std::size_t peakQueuedBytes = 0;          // the most bytes decoded ahead of the writer
};

// Decodes a run of streams, each as DecodeBzip2Stream would into the sink
// `opener` gives for it: stream after stream, in order, the sink of stream i
// opened only once stream i-1 is fully written and its sink is gone. The
// worker threads are shared by the whole run and go on to the next streams'
// blocks as soon as a stream's blocks are all taken, so that short streams
// (a block or a few) are decoded side by side; the bytes decoded ahead of
// the writer stay within the queue limit, and at most `blocksAhead` blocks
// are taken up ahead of the one being written, whatever the run's length.
// The first error in the run's order ends it (sink and opener errors too),
// after the workers have stopped: streams behind it are never opened.
Bzip2RunSummary DecodeBzip2Run(std::span<const std::span<const std::uint8_t>> inputs, DecodedSinkOpener& opener,
                               const Bzip2DecodeSettings& settings);

// The same over streams read from sources (each must outlive the call),
// with the same bytes, routes and errors: only `windowSize` bytes of a
// stream's data are held by the block search, one block's (with a few bytes
// behind it) by each thread, and one window by a stream decoded as a whole,
// so that the memory used does not grow with the streams. A read error of a
// source is raised here; met by a decoding thread, it makes the run go on as
// a whole, where the writer meets it again.
Bzip2RunSummary DecodeBzip2Run(std::span<const ByteSource* const> inputs, DecodedSinkOpener& opener,
                               const Bzip2DecodeSettings& settings);

}  // namespace setup::package
