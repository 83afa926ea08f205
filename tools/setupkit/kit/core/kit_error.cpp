// The coded error and its problems' library text.
#include "kit/core/kit_error.h"

#include <sstream>

#include "kit/core/diagnostic_codes.h"

namespace setupkit {

namespace {

std::string JoinedText(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& d : diagnostics) text += (text.empty() ? "" : "\n") + PlacedText(d);
  return text;
}

std::vector<Diagnostic> OnePerLine(std::string_view code, const std::string& message, const Place& place) {
  std::vector<Diagnostic> out;
  std::istringstream in(message);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(MakeDiagnostic(code, line, place));
  }
  return out;
}

}  // namespace

Diagnostic MakeDiagnostic(std::string_view code, std::string message, const Place& place) {
  Diagnostic d;
  d.code = std::string(code);
  d.file = place.file;
  d.line = place.line;
  d.column = place.line != 0 ? place.column : 0;
  d.message = std::move(message);
  return d;
}

std::string PlacedText(const Diagnostic& d) {
  if (d.line == 0) return d.message;
  return d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message;
}

KitError::KitError(std::string_view code, const std::string& message, const Place& place)
    : KitError(OnePerLine(code, message, place)) {}

KitError::KitError(std::vector<Diagnostic> diagnostics)
    : std::runtime_error(JoinedText(diagnostics)), diagnostics_(std::move(diagnostics)) {}

const std::string& KitError::code() const {
  static const std::string kNone(codes::kInternal);
  return diagnostics_.empty() ? kNone : diagnostics_.front().code;
}

}  // namespace setupkit
