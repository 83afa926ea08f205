// libFuzzer target for the fast bzip2 block decoder, differential against
// libbz2. Each input is tried as three streams:
//   1. the input itself;
//   2. the rest of the input compressed by libbz2 at block size 1, with bits
//      flipped where the first bytes say;
//   3. the rest written by the test stream writer with six tables, codes of
//      up to 20 bits, extra selectors or a randomised block, as the first
//      bytes choose, and damaged the same way.
// For each: the block-wise decoding and a sequential libbz2 reader agree on
// the bytes and on the error; and every block the fast decoder finishes,
// libbz2 decodes alone to the same bytes.
#include <bzlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../support/bzip2_stream_writer.h"
#include "package/bzip2_block_decoder.h"
#include "package/bzip2_blocks.h"
#include "package/bzip2_reader.h"
#include "package/errors.h"
#include "package/parallel_bzip2.h"

namespace {

using namespace setup::package;
using Bytes = std::vector<std::uint8_t>;

// Output looked at per stream: a block can expand to 45 MB.
constexpr std::size_t kMaxOutput = std::size_t{8} << 20;

void Require(bool condition) {
  if (!condition) std::abort();
}

struct LimitReached {};

struct Outcome {
  Bytes bytes;
  std::optional<std::string> error;
  bool limited = false;
};

Outcome Libbz2(std::span<const std::uint8_t> stream) {
  Outcome o;
  if (stream.empty()) return o;
  try {
    Bzip2Reader reader(stream);
    Bytes chunk(Bzip2Reader::kRequestSize);
    while (const std::size_t got = reader.Read(chunk)) {
      o.bytes.insert(o.bytes.end(), chunk.begin(), chunk.begin() + got);
      if (o.bytes.size() >= kMaxOutput) {
        o.limited = true;
        break;
      }
    }
  } catch (const PackageError& e) {
    o.error = e.what();
  }
  return o;
}

class LimitedSink : public DecodedSink {
 public:
  void Write(std::span<const std::uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    if (bytes.size() >= kMaxOutput) throw LimitReached{};
  }
  void Restart() override { bytes.clear(); }
  Bytes bytes;
};

Outcome BlockWise(std::span<const std::uint8_t> stream, unsigned threads) {
  Outcome o;
  LimitedSink sink;
  Bzip2DecodeSettings settings;
  settings.threads = threads;
  settings.pieceSize = 4096;
  try {
    DecodeBzip2Stream(stream, sink, settings);
  } catch (const PackageError& e) {
    o.error = e.what();
  } catch (const LimitReached&) {
    o.limited = true;
  }
  o.bytes = std::move(sink.bytes);
  return o;
}

class CollectingSink : public BlockPieceSink {
 public:
  std::vector<std::uint8_t> TakeBuffer() override { return Bytes(4096); }
  bool Put(std::vector<std::uint8_t> piece) override {
    Require(!piece.empty());
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes.size() < kMaxOutput;
  }
  Bytes bytes;
};

// Every block the fast decoder finishes is one libbz2 takes to the same bytes.
void CheckBlocks(std::span<const std::uint8_t> stream) {
  const auto outline = OutlineBzip2Stream(stream);
  if (!outline) return;
  Bzip2BlockDecoder decoder;
  Bytes single;
  std::uint64_t bit = 32;
  for (int blocks = 0; bit != outline->endBit && blocks < 8; ++blocks) {
    const auto mark = FindBzip2Mark(stream, bit + 48);
    if (!mark) return;
    CollectingSink sink;
    const BlockDecodeResult r = decoder.Decode(stream, outline->level, bit, mark->bit, sink);
    if (r == BlockDecodeResult::Refused) Require(sink.bytes.empty());
    if (r == BlockDecodeResult::Done) {
      MakeSingleBlockStream(stream, outline->level, bit, mark->bit, single);
      const Outcome alone = Libbz2(single);
      Require(!alone.error && !alone.limited && alone.bytes == sink.bytes);
    }
    bit = mark->bit;
  }
}

void Check(std::span<const std::uint8_t> stream, unsigned threads) {
  CheckBlocks(stream);
  const Outcome expected = Libbz2(stream);
  const Outcome got = BlockWise(stream, threads);
  if (expected.limited || got.limited) {
    // Both stopped at the limit, or one ended before it: compare what both have.
    const std::size_t n = std::min(expected.bytes.size(), got.bytes.size());
    Require(expected.limited || expected.error || expected.bytes.size() == n);
    Require(std::equal(got.bytes.begin(), got.bytes.begin() + static_cast<std::ptrdiff_t>(n), expected.bytes.begin()));
    return;
  }
  Require(got.error == expected.error);
  Require(got.bytes == expected.bytes);
}

Bytes CompressSmall(std::span<const std::uint8_t> data) {
  unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
  Bytes out(size);
  char none = 0;
  const int rc = BZ2_bzBuffToBuffCompress(
      reinterpret_cast<char*>(out.data()), &size,
      data.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(data.data())),
      static_cast<unsigned>(data.size()), 1, 0, 0);
  Require(rc == BZ_OK);
  out.resize(size);
  return out;
}

// Flips up to three bits chosen by `choice` (after the stream header).
void Damage(Bytes& stream, std::span<const std::uint8_t> choice) {
  if (stream.size() <= 4) return;
  for (std::size_t i = 0; i + 2 < choice.size() && i < 9; i += 3) {
    if (choice[i] & 0x80) continue;  // this flip left out
    const std::size_t bits = (stream.size() - 4) * 8;
    const std::size_t at = ((std::size_t{choice[i + 1]} << 8 | choice[i + 2]) * 2654435761u) % bits + 32;
    stream[at / 8] ^= static_cast<std::uint8_t>(0x80u >> (at % 8));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const unsigned threads = 1 + (size & 1);
  Check(input, threads);
  if (size < 12) return 0;
  const std::span<const std::uint8_t> control = input.first(12);
  const std::span<const std::uint8_t> payload = input.subspan(12);

  Bytes compressed = CompressSmall(payload);
  Damage(compressed, control.subspan(3));
  Check(compressed, threads);

  if (payload.empty() || payload.size() > 1000) return 0;  // the writer sorts slowly
  setup::package::testing::BlockRecipe recipe;
  recipe.data.assign(payload.begin(), payload.end());
  recipe.groups = 2 + control[0] % 5;
  recipe.deepCodes = control[1] & 1;
  recipe.randomised = (control[1] & 6) == 6;
  recipe.extraSelectors = control[2] & 0x80 ? 18100 : control[2] % 8;
  Bytes written = setup::package::testing::WriteStream({recipe}, 1);
  Damage(written, control.subspan(3));
  Check(written, threads);
  return 0;
}
