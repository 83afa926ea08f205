// What `setupkit build` prints: progress while packing and, at the end, a
// summary table (or the same summary as JSON).
#pragma once
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "kit/core/secret_mask.h"
#include "kit/pack/builder.h"

namespace setupkit {

// The summary of a finished build, as a table: per file its size, stored
// size, ratio, bzip2 block size and the manifest item it comes from; the
// totals; the pack mode and why; the defines used; the stub's architecture;
// the time; the setup file's size and checksum. Environment variables are
// named ("env:NAME"), never shown with their values.
std::string FormatBuildSummaryText(const BuildReport& report, const std::string& output);

// The same summary as one JSON object, with the setup file's SHA-256, the
// stub's architecture, whether it was signed and the defines used (the
// warnings travel beside it, in the command's outcome).
std::string FormatBuildSummaryJson(const BuildReport& report, const std::string& output);

// Progress on a stream: on a terminal one line, redrawn at most five times a
// second (files packed, bytes in and out, MB/s, time left); elsewhere one
// plain line per packed file, for logs.
class ProgressPrinter : public BuildProgress {
 public:
  // `mask`, when given, keeps environment values out of the file labels shown.
  ProgressPrinter(std::ostream& out, bool terminal, const SecretMask* mask = nullptr)
      : out_(out), terminal_(terminal), mask_(mask) {}
  // Clears the terminal's progress line.
  ~ProgressPrinter() override;

  void Begin(std::size_t files, std::uint64_t bytes) override;
  void Advance(std::uint64_t bytesIn, std::uint64_t bytesOut) override;
  void FilePacked(const BuiltFileFacts& file) override;

 private:
  void Draw(bool force);

  std::ostream& out_;
  bool terminal_;
  const SecretMask* mask_;
  std::size_t files_ = 0;
  std::size_t packed_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t in_ = 0;
  std::uint64_t outBytes_ = 0;
  std::size_t drawn_ = 0;  // length of the line on the terminal
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace setupkit
