// setupkit's bzip2 encoder: every stream it makes decodes with libbz2 to the
// input, whatever the input's shape (periodic blocks, runs at the run-length
// coding's edges, every byte value, blocks of every size), the stream does
// not depend on how the input was fed, and it is as small as libbz2's.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kit/pack/bzip2_encoder.h"
#include "kit/core/kit_error.h"

namespace setupkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const Bytes& data, int level, std::size_t piece) {
  Bzip2StreamEncoder encoder(level);
  Bytes stream;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    encoder.Feed(std::span(data).subspan(at, std::min(piece, data.size() - at)), false, stream);
  }
  encoder.Feed({}, true, stream);
  return stream;
}

// libbz2's decoding of `stream`; nothing when it refuses it.
std::optional<Bytes> Decode(const Bytes& stream, std::size_t size) {
  Bytes out(size + 1);
  auto length = static_cast<unsigned>(out.size());
  const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length,
                                            const_cast<char*>(reinterpret_cast<const char*>(stream.data())),
                                            static_cast<unsigned>(stream.size()), 0, 0);
  if (rc != BZ_OK) return std::nullopt;
  out.resize(length);
  return out;
}

std::size_t Bzip2Size(const Bytes& data, int level) {
  Bytes out(data.size() + data.size() / 50 + 1000);
  auto length = static_cast<unsigned>(out.size());
  char none = 0;
  const int rc = BZ2_bzBuffToBuffCompress(
      reinterpret_cast<char*>(out.data()), &length,
      data.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(data.data())),
      static_cast<unsigned>(data.size()), level, 0, 30);
  EXPECT_EQ(rc, BZ_OK);
  return length;
}

Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  return bytes;
}

Bytes Words(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"request ", "worker ", "cache ", "miss ", "hit ", "upload ", "session ",
                                      "closed\n", "retry ", "timeout ", "queue ", "index\n"};
  Bytes text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const std::string w = words[(seed >> 16) % std::size(words)];
    text.insert(text.end(), w.begin(), w.end());
  }
  text.resize(size);
  return text;
}

Bytes Repeat(const std::string& piece, std::size_t times) {
  Bytes bytes;
  for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

// A program-like file: one random stretch copied again and again with a few
// bytes changed, so that long equal substrings are sorted against each other.
Bytes NearCopies(std::size_t size) {
  const Bytes base = Noise(20000, 3);
  Bytes bytes;
  std::uint32_t x = 9;
  while (bytes.size() < size) {
    Bytes copy = base;
    for (int k = 0; k < 5; ++k) copy[(x = x * 1103515245u + 12345u) % copy.size()] ^= 0x20;
    bytes.insert(bytes.end(), copy.begin(), copy.end());
  }
  bytes.resize(size);
  return bytes;
}

TEST(SetupkitBzip2Encoder, EveryShapeOfInputDecodesToItselfWithLibbz2) {
  struct Case {
    std::string name;
    Bytes data;
    int level;
  };
  std::vector<Case> cases = {
      {"empty", {}, 9},
      {"one byte", {0x42}, 9},
      {"two bytes", {0x42, 0x41}, 1},
      {"runs of 1 to 300 of every byte value", {}, 1},
      {"one byte repeated: periodic blocks", Bytes(3000000, 0), 9},
      {"\"ab\" repeated: a period of two", Repeat("ab", 400000), 2},
      {"a period of three, block size 1", Repeat("cab", 150001), 1},
      {"nearly periodic: one byte differs", {}, 1},
      {"random bytes, block size 9", Noise(1200000, 5), 9},
      {"random bytes, block size 1: many blocks", Noise(450000, 6), 1},
      {"long near copies", NearCopies(700000), 3},
  };
  for (int value = 0; value < 256; ++value) {
    for (int length = 1; length <= 300; length += 37) cases[3].data.insert(cases[3].data.end(), length, value);
  }
  cases[7].data = Repeat("xyz", 60000);
  cases[7].data[123456] = 'q';
  for (int level = 1; level <= 9; ++level) {
    cases.push_back({"words, block size " + std::to_string(level),
                     Words(static_cast<std::size_t>(level) * 100000 + 77777, level), level});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Encode(c.data, c.level, 1 << 20);
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(stream[3], '0' + c.level);
    const std::optional<Bytes> decoded = Decode(stream, c.data.size());
    ASSERT_TRUE(decoded.has_value()) << "libbz2 refuses the stream";
    EXPECT_TRUE(*decoded == c.data);
  }
}

// The stream depends on the input only: fed a byte at a time, in odd pieces
// or whole, an encoder (also one used before) gives the same bytes.
TEST(SetupkitBzip2Encoder, TheStreamDoesNotDependOnHowTheInputIsFed) {
  const Bytes data = Words(260000, 4);
  const Bytes whole = Encode(data, 1, data.size());
  EXPECT_EQ(Encode(data, 1, 1), whole);
  EXPECT_EQ(Encode(data, 1, 99999), whole);
  Bzip2StreamEncoder encoder(1);
  Bytes first, second;
  encoder.Feed(Noise(150000, 1), true, first);
  encoder.Feed(data, true, second);
  EXPECT_EQ(second, whole);
}

// As small as libbz2's stream of the same input, within a tenth of a percent.
TEST(SetupkitBzip2Encoder, StreamsAreAsSmallAsLibbz2s) {
  const std::pair<const char*, Bytes> inputs[] = {
      {"words", Words(1500000, 8)}, {"random", Noise(1000000, 2)}, {"near copies", NearCopies(900000)}};
  for (const auto& [name, data] : inputs) {
    SCOPED_TRACE(name);
    const double ours = static_cast<double>(Encode(data, 9, 1 << 20).size());
    const double theirs = static_cast<double>(Bzip2Size(data, 9));
    EXPECT_LT(ours, theirs * 1.001);
  }
}

TEST(SetupkitBzip2Encoder, RefusesBlockSizesOutsideOneToNine) {
  EXPECT_THROW(Bzip2StreamEncoder(0), KitError);
  EXPECT_THROW(Bzip2StreamEncoder(10), KitError);
}

}  // namespace
}  // namespace setupkit
