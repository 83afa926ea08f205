// setupkit's errors and warnings as they are shown: each diagnostic has a
// stable code, the place in a file where known, and its message, all given
// where the problem was raised (kit/core/kit_error.h); the text on stderr and
// the --json objects are made from them here, at the command line.
#pragma once
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/kit_error.h"

namespace setupkit {

enum class Severity { Error, Warning };

// One entry of the list of codes (docs/diagnostics.md shows the same list).
struct DiagnosticCode {
  std::string_view code;
  Severity severity;
  std::string_view meaning;
};

// Every code setupkit gives, errors first.
std::span<const DiagnosticCode> DiagnosticCodes();

// Whether `code` is a warning's code (the codes --no-warn takes).
bool IsWarningCode(std::string_view code);

// The diagnostics of an error: a KitError's own, in order; any other
// exception is one `internal` error with its text.
std::vector<Diagnostic> ErrorDiagnostics(const std::exception& error);

// "file:line:column: message [code]", or "message [code]" without a place:
// how a diagnostic is shown on stderr.
std::string DiagnosticText(const Diagnostic& diagnostic);

// The diagnostic as a JSON object.
std::string DiagnosticJson(const Diagnostic& diagnostic);

}  // namespace setupkit
