// libFuzzer target comparing the block-wise bzip2 decoder, also over data
// read in small windows, with the sequential reader: for any input, DecodeBzip2Stream must give the same
// bytes as a Bzip2Reader reading the whole input, and the same error (none,
// or a PackageError with the same text). An input that holds "BZh" further
// on is also cut there into a run of streams, one per file, for
// DecodeBzip2Run, which must give each file the sequential reader's bytes
// and end at the first file whose reader fails, with its error. Output is
// compared up to a limit, so that a small input cannot expand into
// gigabytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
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

// A run's files one after another in `all`, each starting at its offset.
struct RunOutcome {
  Outcome all;
  std::vector<std::size_t> starts;
};

// The input cut before each "BZh" behind its start, into a few streams.
std::vector<std::span<const std::uint8_t>> CutIntoStreams(std::span<const std::uint8_t> input) {
  constexpr std::size_t kMostStreams = 8;
  std::vector<std::span<const std::uint8_t>> streams;
  std::size_t start = 0;
  for (std::size_t i = 1; i + 3 <= input.size() && streams.size() + 1 < kMostStreams; ++i) {
    if (input[i] == 'B' && input[i + 1] == 'Z' && input[i + 2] == 'h') {
      streams.push_back(input.subspan(start, i - start));
      start = i;
    }
  }
  streams.push_back(input.subspan(start));
  return streams;
}

RunOutcome SequentialRun(const std::vector<std::span<const std::uint8_t>>& streams) {
  RunOutcome run;
  for (const std::span<const std::uint8_t> stream : streams) {
    run.starts.push_back(run.all.bytes.size());
    try {
      if (stream.empty()) continue;
      std::vector<std::uint8_t> buffer(Bzip2Reader::kRequestSize);
      Bzip2Reader reader(stream);
      while (const std::size_t n = reader.Read(buffer)) Keep(run.all, std::span<const std::uint8_t>(buffer).first(n));
    } catch (const LimitReached&) {
      break;
    } catch (const PackageError& e) {
      run.all.error = e.what();
      break;
    }
  }
  return run;
}

// Opens each file of a run behind the ones before it.
class RunCollector : public DecodedSinkOpener {
 public:
  explicit RunCollector(RunOutcome& run) : run_(run) {}
  std::unique_ptr<DecodedSink> Open(std::size_t) override {
    run_.starts.push_back(run_.all.bytes.size());
    return std::make_unique<FileSink>(run_);
  }

 private:
  class FileSink : public DecodedSink {
   public:
    explicit FileSink(RunOutcome& run) : run_(run), start_(run.all.bytes.size()) {}
    void Write(std::span<const std::uint8_t> bytes) override { Keep(run_.all, bytes); }
    void Restart() override { run_.all.bytes.resize(start_); }

   private:
    RunOutcome& run_;
    const std::size_t start_;
  };
  RunOutcome& run_;
};

RunOutcome ParallelRun(const std::vector<std::span<const std::uint8_t>>& streams, const Bzip2DecodeSettings& settings) {
  RunOutcome run;
  RunCollector opener(run);
  try {
    (void)DecodeBzip2Run(streams, opener, settings);
  } catch (const LimitReached&) {
  } catch (const PackageError& e) {
    run.all.error = e.what();
  }
  return run;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const Outcome expected = Sequential(input);
  // Small pieces and a short queue reach the writer's waiting paths too;
  // windows smaller than a block, the block search's and the sequential
  // reader's paths over data read a piece at a time.
  const Bzip2DecodeSettings settings[] = {
      {.threads = 2, .pieceSize = 65536, .queueLimit = 4u << 20},
      {.threads = 3, .pieceSize = 4096, .queueLimit = 16384, .blocksAhead = 2},
      {.threads = 2, .pieceSize = 65536, .queueLimit = 1u << 20, .windowSize = 97},
      {.threads = 0, .windowSize = 5},
  };
  for (const Bzip2DecodeSettings& s : settings) {
    const Outcome got = Parallel(input, s);
    Require(got.limitReached == expected.limitReached);
    Require(got.error == expected.error);
    Require(got.bytes == expected.bytes);
  }
  const std::vector<std::span<const std::uint8_t>> streams = CutIntoStreams(input);
  if (streams.size() < 2) return 0;
  const RunOutcome expectedRun = SequentialRun(streams);
  for (const Bzip2DecodeSettings& s : settings) {
    const RunOutcome got = ParallelRun(streams, s);
    Require(got.all.limitReached == expectedRun.all.limitReached);
    Require(got.all.error == expectedRun.all.error);
    Require(got.starts == expectedRun.starts);
    Require(got.all.bytes == expectedRun.all.bytes);
  }
  return 0;
}
