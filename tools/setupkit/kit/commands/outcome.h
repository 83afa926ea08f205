// What one setupkit command ended with: its exit code, its errors and
// warnings and its result, shown as text or as the one JSON document that
// --json prints (docs/diagnostics.md gives its schema).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/diagnostics.h"

namespace setupkit {

// Exit codes: 0 success, 1 failure, 2 a wrong command line.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// One command's outcome.
struct Outcome {
  int exitCode = kExitSuccess;
  std::vector<Diagnostic> errors;
  std::vector<Diagnostic> warnings;
  std::string resultJson;  // the command's result as a JSON value; empty: null
};

// The outcome as one JSON document: command, ok, exit_code, errors,
// warnings and result, ending in a line break.
std::string FormatOutcomeJson(std::string_view command, const Outcome& outcome);

// The outcome's warnings and errors as setupkit's stderr lines
// ("setupkit: warning: … [code]", "setupkit: …").
std::string FormatOutcomeText(const Outcome& outcome);

}  // namespace setupkit
