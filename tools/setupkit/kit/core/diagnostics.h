// setupkit's errors and warnings as structured diagnostics: each has a
// stable code, the place in a file where known, and its message. The
// library reports problems as texts ("file:line:column: message", one per
// line); they are turned into diagnostics at one boundary, the command line.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/kit_error.h"

namespace setupkit {

enum class Severity { Error, Warning };

// One error or warning.
struct Diagnostic {
  std::string code;          // stable, from kDiagnosticCodes
  std::string file;          // the file it is about; empty when none is named
  std::uint32_t line = 0;    // 1-based; 0 when not known
  std::uint32_t column = 0;  // 1-based; 0 when not known
  std::string message;       // the text without the place
};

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

// A KitError whose code is known where it is raised.
class CodedError : public KitError {
 public:
  CodedError(std::string code, const std::string& message) : KitError(message), code_(std::move(code)) {}
  // The diagnostic code.
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// What a problem text is about, for choosing its code.
enum class Phase {
  Manifest,  // reading and checking the manifest
  Build,     // packing and writing the setup file
  Reading,   // inspect, verify, extract reading a setup file
};

// A warning text ("file:line:column: message" or a bare message) as a
// diagnostic with its code.
Diagnostic WarningDiagnostic(std::string_view text);

// The diagnostics of an error: one per line of its message. A CodedError
// keeps its own code; other errors are coded by their text and `phase`.
std::vector<Diagnostic> ErrorDiagnostics(const std::exception& error, Phase phase);

// An error diagnostic with a known code and no place.
Diagnostic MakeError(std::string_view code, std::string message);

// Splits "file:line:column: message" into place and message; a text without
// such a place is all message.
Diagnostic SplitPlace(std::string_view text);

// "file:line:column: message [code]", or "message [code]" without a place:
// how a diagnostic is shown on stderr.
std::string DiagnosticText(const Diagnostic& diagnostic);

// The diagnostic as a JSON object.
std::string DiagnosticJson(const Diagnostic& diagnostic);

}  // namespace setupkit
