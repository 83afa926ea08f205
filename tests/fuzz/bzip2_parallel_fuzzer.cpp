// libFuzzer target comparing the block-wise bzip2 decoder with the
// sequential reader: for any input, DecodeBzip2Stream must give the same
// bytes as a Bzip2Reader reading the whole input, and the same error (none,
// or a PackageError with the same text). Output is compared up to a limit,
// so that a small input cannot expand into gigabytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/bzip2_reader.h"
#include "package/errors.h"
#include "package/parallel_bzip2.h"

namespace {

using namespace setup::package;

constexpr std::size_t kOutputLimit = std::size_t{2} << 20;

// Raised by a sink once the output limit is reached.
struct LimitReached {};

// What a decoding gave: its bytes (up to the limit) and how it ended.
struct Outcome {
  std::vector<std::uint8_t> bytes;
  bool limitReached = false;
  std::optional<std::string> error;  // the PackageError's text
};

// Keeps the bytes up to the limit, then stops the decoding.
void Keep(Outcome& outcome, std::span<const std::uint8_t> bytes) {
  const std::size_t room = kOutputLimit - outcome.bytes.size();
  outcome.bytes.insert(outcome.bytes.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
  if (bytes.size() >= room) {
    outcome.limitReached = true;
    throw LimitReached{};
  }
}

class Collector : public DecodedSink {
 public:
  explicit Collector(Outcome& outcome) : outcome_(outcome) {}
  void Write(std::span<const std::uint8_t> bytes) override { Keep(outcome_, bytes); }
  void Restart() override { outcome_.bytes.clear(); }

 private:
  Outcome& outcome_;
};

Outcome Sequential(std::span<const std::uint8_t> input) {
  Outcome outcome;
  try {
    if (input.empty()) return outcome;  // as DecodeBzip2Stream: nothing to decode
    std::vector<std::uint8_t> buffer(Bzip2Reader::kRequestSize);
    Bzip2Reader reader(input);
    while (const std::size_t n = reader.Read(buffer)) Keep(outcome, std::span<const std::uint8_t>(buffer).first(n));
  } catch (const LimitReached&) {
  } catch (const PackageError& e) {
    outcome.error = e.what();
  }
  return outcome;
}

Outcome Parallel(std::span<const std::uint8_t> input, const Bzip2DecodeSettings& settings) {
  Outcome outcome;
  Collector sink(outcome);
  try {
    (void)DecodeBzip2Stream(input, sink, settings);
  } catch (const LimitReached&) {
  } catch (const PackageError& e) {
    outcome.error = e.what();
  }
  return outcome;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const Outcome expected = Sequential(input);
  // Small pieces and a short queue reach the writer's waiting paths too.
  const Bzip2DecodeSettings settings[] = {
      {.threads = 2, .pieceSize = 65536, .queueLimit = 4u << 20},
      {.threads = 3, .pieceSize = 4096, .queueLimit = 16384},
  };
  for (const Bzip2DecodeSettings& s : settings) {
    const Outcome got = Parallel(input, s);
    Require(got.limitReached == expected.limitReached);
    Require(got.error == expected.error);
    Require(got.bytes == expected.bytes);
  }
  return 0;
}
