// Per-core decoding speed of bzip2 streams, for the benchmark: each stream is
// decoded on one thread by the setup's block decoder (block after block) and
// by libbz2, and the thread's CPU time is taken, so that other work on the
// machine disturbs the figures as little as possible. The bytes of both are
// compared. Prints one line per stream:
//   <name> <decoded bytes> <ours CPU s> <libbz2 CPU s>
// Usage: bzip2_decoder_speed ROUNDS FILE.bz2...   (the best of ROUNDS counts)
#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package/bzip2_block_decoder.h"
#include "package/bzip2_blocks.h"

namespace {

using namespace setup::package;
using Bytes = std::vector<std::uint8_t>;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Keeps a running checksum of the pieces, reusing one buffer as the
// setup's queue does.
class DigestSink : public BlockPieceSink {
 public:
  std::vector<std::uint8_t> TakeBuffer() override {
    spare_.resize(65536);
    return std::move(spare_);
  }
  bool Put(std::vector<std::uint8_t> piece) override {
    crc = UpdateBzip2Crc(crc, piece);
    bytes += piece.size();
    spare_ = std::move(piece);
    return true;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  std::uint64_t bytes = 0;

 private:
  std::vector<std::uint8_t> spare_;
};

bool Ours(const Bytes& stream, DigestSink& sink) {
  const auto outline = OutlineBzip2Stream(stream);
  if (!outline) return false;
  Bzip2BlockDecoder decoder;
  for (std::uint64_t bit = 32; bit != outline->endBit;) {
    const auto mark = FindBzip2Mark(stream, bit + 48);
    if (!mark) return false;
    if (decoder.Decode(stream, outline->level, bit, mark->bit, sink) != BlockDecodeResult::Done) return false;
    bit = mark->bit;
  }
  return true;
}

bool Libbz2(const Bytes& stream, DigestSink& sink) {
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream.data()));
  bz.avail_in = static_cast<unsigned>(stream.size());
  int rc = BZ_OK;
  while (rc == BZ_OK) {
    std::vector<std::uint8_t> piece = sink.TakeBuffer();
    bz.next_out = reinterpret_cast<char*>(piece.data());
    bz.avail_out = static_cast<unsigned>(piece.size());
    rc = BZ2_bzDecompress(&bz);
    piece.resize(piece.size() - bz.avail_out);
    sink.Put(std::move(piece));
  }
  BZ2_bzDecompressEnd(&bz);
  return rc == BZ_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ROUNDS FILE.bz2...\n", argv[0]);
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const Bytes stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double ours = 1e30, reference = 1e30;
    std::uint64_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      DigestSink a, b;
      double t0 = ThreadSeconds();
      const bool okOurs = Ours(stream, a);
      double t1 = ThreadSeconds();
      const bool okLib = Libbz2(stream, b);
      double t2 = ThreadSeconds();
      if (!okOurs || !okLib || a.crc != b.crc || a.bytes != b.bytes) {
        std::fprintf(stderr, "%s: the decoders disagree (ours %d, libbz2 %d)\n", argv[i], okOurs, okLib);
        return 1;
      }
      ours = std::min(ours, t1 - t0);
      reference = std::min(reference, t2 - t1);
      bytes = a.bytes;
    }
    std::printf("%s %llu %.4f %.4f\n", argv[i], static_cast<unsigned long long>(bytes), ours, reference);
  }
  return 0;
}
