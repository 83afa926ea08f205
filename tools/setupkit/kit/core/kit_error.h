// The error setupkit raises for anything the user has to fix: a bad manifest,
// a missing file, a setup file that is not sound. It carries its problems as
// diagnostics, each coded (kit/core/diagnostic_codes.h) and placed where it
// is raised; the text shown to people is made from them at the command line.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace setupkit {

// Where a problem lies: a file and, where known, a 1-based line and column.
struct Place {
  std::string file;          // empty when no file is named
  std::uint32_t line = 0;    // 0 when not known
  std::uint32_t column = 0;  // 0 when not known
};

// One error or warning.
struct Diagnostic {
  std::string code;          // stable, from kit/core/diagnostic_codes.h
  std::string file;          // the file it is about; empty when none is named
  std::uint32_t line = 0;    // 1-based; 0 when not known
  std::uint32_t column = 0;  // 1-based; 0 when not known
  std::string message;       // the text without the place
};

// A diagnostic with `code` about `place`.
Diagnostic MakeDiagnostic(std::string_view code, std::string message, const Place& place = {});

// "file:line:column: message" where the line is known, else the message
// alone: how the library's own texts (what(), logs of tests) show a problem.
std::string PlacedText(const Diagnostic& diagnostic);

// A failure reported to the user as "setupkit: <message> [code]", exit code 1.
class KitError : public std::runtime_error {
 public:
  // One problem with `code`; a message of several lines is one problem per
  // line, each with the code and the place.
  KitError(std::string_view code, const std::string& message, const Place& place = {});
  // Several problems at once, in their order (at least one).
  explicit KitError(std::vector<Diagnostic> diagnostics);

  // Every problem, in order.
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
  // The first problem's code, for a caller that words the error anew and
  // keeps its code.
  const std::string& code() const;

 private:
  std::vector<Diagnostic> diagnostics_;
};

}  // namespace setupkit
