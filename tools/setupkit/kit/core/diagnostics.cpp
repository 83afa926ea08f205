// The list of diagnostic codes, and turning the library's problem texts into
// coded diagnostics.
#include "kit/core/diagnostics.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "kit/core/json_text.h"

namespace setupkit {

namespace {

constexpr std::array kCodes = {
    DiagnosticCode{"usage", Severity::Error, "the command line is wrong (exit code 2)"},
    DiagnosticCode{"manifest-unreadable", Severity::Error, "the manifest file cannot be read"},
    DiagnosticCode{"manifest-syntax", Severity::Error,
                   "the manifest is no valid TOML, or holds a character outside a text or comment"},
    DiagnosticCode{"manifest-unknown-key", Severity::Error, "a table of the manifest has a key setupkit does not know"},
    DiagnosticCode{"manifest-missing-file", Severity::Error,
                   "a source, picture or icon the manifest names is missing or is no file"},
    DiagnosticCode{"manifest-text", Severity::Error,
                   "a text holds a character Windows-1252 cannot hold, or is longer than its field"},
    DiagnosticCode{"manifest-duplicate-name", Severity::Error, "two items with different sources unpack under one name"},
    DiagnosticCode{"manifest-value", Severity::Error,
                   "any other value the manifest's checks refuse (a type, kind, pack mode, version, order, copy "
                   "target, name, define name, a ${ without its }, or the number of items)"},
    DiagnosticCode{"manifest-undefined-define", Severity::Error,
                   "a ${NAME} that neither --define nor the manifest's [defines] gives a value"},
    DiagnosticCode{"manifest-unset-environment", Severity::Error,
                   "a ${env:NAME} whose environment variable is not set"},
    DiagnosticCode{"manifest-file-set", Severity::Error,
                   "a file set matches no file, makes more files than a package holds or names too large a tree, "
                   "is given a name, is optional with more than one file, or holds a link leading outside its "
                   "folder; {dir} outside a file set's copy target"},
    DiagnosticCode{"manifest-wrong-kind", Severity::Error,
                   "an msi item's file is no Windows Installer package, or a run item's file no Windows program (a DLL "
                   "or driver is none)"},
    DiagnosticCode{"define-argument", Severity::Error, "a --define is not NAME=VALUE with a define name (exit code 1)"},
    DiagnosticCode{"stub-missing", Severity::Error, "no --stub and no default stub where setupkit looks for it"},
    DiagnosticCode{"stub-invalid", Severity::Error, "the stub cannot be read or is no x86 or x64 Windows program a package fits (checked before packing)"},
    DiagnosticCode{"source-unreadable", Severity::Error, "a file to pack cannot be read while packing"},
    DiagnosticCode{"picture-invalid", Severity::Error, "the welcome picture or the icon cannot be used"},
    DiagnosticCode{"output-over-input", Severity::Error, "-o names the manifest, the stub or a file to pack"},
    DiagnosticCode{"output-unwritable", Severity::Error,
                   "the setup file, its folder, a temporary part or the dependency file cannot be written"},
    DiagnosticCode{"depfile-path", Severity::Error,
                   "with --depfile: a path the dependency file cannot hold so that make, Ninja and CMake read it back "
                   "(checked before building)"},
    DiagnosticCode{"manifest-command", Severity::Error,
                   "--no-manifest-commands and a manifest that names a command to run ([build] sign), without "
                   "--sign or --no-sign"},
    DiagnosticCode{"too-large", Severity::Error, "the setup file would reach 2 GiB"},
    DiagnosticCode{"read-back-failed", Severity::Error, "the written setup file does not read back as it was packed"},
    DiagnosticCode{"warnings-as-errors", Severity::Error,
                   "--warnings-as-errors and a warning that was not silenced: nothing written"},
    DiagnosticCode{"sign-command", Severity::Error, "the signing command is empty or cannot be split into arguments"},
    DiagnosticCode{"sign-failed", Severity::Error,
                   "the signing command did not start, ended with a non-zero exit code or wrote no file"},
    DiagnosticCode{"sign-layout", Severity::Error,
                   "the signed file breaks the setup file's layout: no signature, data behind the signature, or the "
                   "package's trailer not ending where the signature begins"},
    DiagnosticCode{"sign-damaged", Severity::Error, "the signed file's package no longer verifies"},
    DiagnosticCode{"input-unreadable", Severity::Error, "the setup file to inspect, verify or extract cannot be read"},
    DiagnosticCode{"not-a-setup-file", Severity::Error, "the file carries no package trailer"},
    DiagnosticCode{"setup-damaged", Severity::Error, "the setup file's package is damaged (one per fault found)"},
    DiagnosticCode{"setup-not-a-program", Severity::Error,
                   "verify: the program image in front of the package is no x86 or x64 Windows program"},
    DiagnosticCode{"extract-refused", Severity::Error, "a packed file's name could write outside the folder"},
    DiagnosticCode{"build-failed", Severity::Error, "any other failure of the build"},
    DiagnosticCode{"internal", Severity::Error, "an unexpected failure inside setupkit"},
    DiagnosticCode{"no-title", Severity::Warning, "the package has no title"},
    DiagnosticCode{"picture-size", Severity::Warning,
                   "the welcome picture's size does not suit the welcome screen's buttons"},
    DiagnosticCode{"caption-unused", Severity::Warning, "an item that is not optional has a caption"},
    DiagnosticCode{"caption-missing", Severity::Warning, "an optional item has no caption"},
    DiagnosticCode{"signed-stub", Severity::Warning, "the stub is already signed; appending the package breaks it"},
    DiagnosticCode{"bzip2-larger", Severity::Warning, "bzip2 makes some files larger"},
    DiagnosticCode{"signature-window", Severity::Warning,
                   "verify: the signature pushes the trailer out of the last 6000 bytes; older setups miss it"},
    DiagnosticCode{"placeholder-in-parameters", Severity::Warning,
                   "a run or msi item's parameters hold a folder placeholder, %NAME% or ${...}, passed as written"},
    DiagnosticCode{"source-packed-twice", Severity::Warning,
                   "two items pack the same source file: the setup file holds its data twice"},
    DiagnosticCode{"x64-program-x86-stub", Severity::Warning,
                   "a run item's program is x64 only, and the setup file is built with the x86 stub"},
    DiagnosticCode{"unclassified", Severity::Warning, "a warning without a code of its own"},
};

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Warning codes by a part of their message, first match wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kWarningTexts = {{
    {"no title; the welcome screen shows no product title", "no-title"},
    {"has a caption but is not optional", "caption-unused"},
    {"is optional but has no caption", "caption-missing"},
    {"already carries an Authenticode signature", "signed-stub"},
    {"bzip2 makes these files larger", "bzip2-larger"},
    {"package: picture ", "picture-size"},
    {", which the setup passes to the program as written", "placeholder-in-parameters"},
    {"; the setup file holds its data twice", "source-packed-twice"},
    {" is an x64 program, and the stub is x86", "x64-program-x86-stub"},
}};

constexpr std::string_view kWarningsAreErrors = "(warnings are errors: nothing written)";

// Whether a manifest message is about a file set: one matching nothing or
// too much, a name given to one, {dir} outside one.
bool AboutFileSet(std::string_view message) {
  return Has(message, " matches no file") || Has(message, " is a folder with no files (") ||
         Has(message, " files and folders below ") || Has(message, ": cannot read folder ") ||
         Has(message, " points outside the file set's folder") || Has(message, "optional = true on a file set of ") || Has(message, "name cannot be given for a file set") || Has(message, "parameters hold {dir}") ||
         (Has(message, "; a package holds at most ") && Has(message, "(the file set "));
}

std::string ManifestCode(std::string_view message) {
  if (message.starts_with("cannot read manifest")) return "manifest-unreadable";
  // A ${...} that has no value, in any entry.
  if (Has(message, " is not defined: give --define ")) return "manifest-undefined-define";
  if (Has(message, ": the environment variable ") && message.ends_with(" is not set")) {
    return "manifest-unset-environment";
  }
  // A checked entry's refusal names the entry first; anything else is the
  // TOML reader's or the character check's.
  const bool entry = message.starts_with("package") || message.starts_with("item ") ||
                     message.starts_with("manifest:") || message.starts_with("build:") ||
                     message.starts_with("defines");
  if (!entry) return "manifest-syntax";
  if (Has(message, ": unknown key ")) return "manifest-unknown-key";
  if (AboutFileSet(message)) return "manifest-file-set";
  if (Has(message, " is not a Windows Installer package (") || Has(message, " is not a Windows program (a PE image)") ||
      Has(message, ", which Windows cannot start as a program: ")) {
    return "manifest-wrong-kind";
  }
  if (Has(message, " not found (") || Has(message, " is not a file (")) return "manifest-missing-file";
  if (Has(message, "Windows-1252 cannot hold") || Has(message, " bytes, the field holds ") ||
      Has(message, "longer than 256 bytes") || Has(message, "control character")) {
    return "manifest-text";
  }
  if (Has(message, "is already used by")) return "manifest-duplicate-name";
  return "manifest-value";
}

std::string BuildCode(std::string_view message) {
  if (Has(message, "setup stub beside setupkit")) return "stub-missing";
  if (message.starts_with("stub: ") || message.starts_with("stub ") || Has(message, "the program image must be at least")) return "stub-invalid";
  if (Has(message, "; the setup file must be written elsewhere")) return "output-over-input";
  if (Has(message, "2 GiB")) return "too-large";
  if (Has(message, "would not read back")) return "read-back-failed";
  if (message.starts_with("package: picture") || message.starts_with("package: icon")) return "picture-invalid";
  if (Has(message, "cannot read")) return "source-unreadable";
  if (Has(message, "cannot create") || Has(message, "cannot write")) return "output-unwritable";
  return "build-failed";
}

std::string ReadingCode(std::string_view message) {
  if (message.starts_with("cannot read")) return "input-unreadable";
  if (Has(message, "not a setup file") || Has(message, "no package trailer") || Has(message, "no package marker")) {
    return "not-a-setup-file";
  }
  if (Has(message, "refusing a name")) return "extract-refused";
  if (message.starts_with("the program image ")) return "setup-not-a-program";
  if (message.starts_with("cannot create") || message.starts_with("cannot write")) return "output-unwritable";
  return "setup-damaged";
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::span<const DiagnosticCode> DiagnosticCodes() { return kCodes; }

bool IsWarningCode(std::string_view code) {
  return std::any_of(kCodes.begin(), kCodes.end(),
                     [&](const DiagnosticCode& c) { return c.code == code && c.severity == Severity::Warning; });
}

Diagnostic SplitPlace(std::string_view text) {
  Diagnostic d;
  // The first ":<line>:<column>: " ends the place; the file name may hold
  // colons of its own (C:\...).
  for (std::size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', at + 1)) {
    const std::size_t second = text.find(':', at + 1);
    if (second == std::string_view::npos) break;
    const std::size_t third = text.find(':', second + 1);
    if (third == std::string_view::npos) break;
    const std::string_view line = text.substr(at + 1, second - at - 1);
    const std::string_view column = text.substr(second + 1, third - second - 1);
    if (at == 0 || !AllDigits(line) || !AllDigits(column) || text.substr(third + 1, 1) != " ") continue;
    d.file = std::string(text.substr(0, at));
    d.line = static_cast<std::uint32_t>(std::stoul(std::string(line)));
    d.column = static_cast<std::uint32_t>(std::stoul(std::string(column)));
    d.message = std::string(text.substr(third + 2));
    return d;
  }
  d.message = std::string(text);
  return d;
}

Diagnostic WarningDiagnostic(std::string_view text) {
  Diagnostic d = SplitPlace(text);
  d.code = "unclassified";
  for (const auto& [part, code] : kWarningTexts) {
    if (Has(d.message, part)) {
      d.code = std::string(code);
      break;
    }
  }
  return d;
}

Diagnostic MakeError(std::string_view code, std::string message) {
  Diagnostic d;
  d.code = std::string(code);
  d.message = std::move(message);
  return d;
}

std::vector<Diagnostic> ErrorDiagnostics(const std::exception& error, Phase phase) {
  std::vector<std::string> lines;
  std::istringstream in(error.what());
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  std::vector<Diagnostic> out;
  if (const auto* coded = dynamic_cast<const CodedError*>(&error)) {
    for (const std::string& line : lines) {
      Diagnostic d = SplitPlace(line);
      d.code = coded->code();
      out.push_back(std::move(d));
    }
    return out;
  }
  if (!dynamic_cast<const KitError*>(&error)) {
    out.push_back(MakeError("internal", error.what()));
    return out;
  }
  // Warnings made errors: each keeps its warning's code.
  const bool promoted = !lines.empty() && lines.back() == kWarningsAreErrors;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (promoted) {
      out.push_back(i + 1 == lines.size() ? MakeError("warnings-as-errors", lines[i]) : WarningDiagnostic(lines[i]));
      continue;
    }
    Diagnostic d = SplitPlace(lines[i]);
    switch (phase) {
      case Phase::Manifest: d.code = ManifestCode(d.message); break;
      case Phase::Build: d.code = BuildCode(d.message); break;
      case Phase::Reading: d.code = ReadingCode(d.message); break;
    }
    out.push_back(std::move(d));
  }
  if (out.empty()) out.push_back(MakeError("internal", "failed without a message"));
  return out;
}

std::string DiagnosticText(const Diagnostic& d) {
  std::string text;
  if (!d.file.empty()) {
    text = d.file;
    if (d.line != 0) text += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
    text += ": ";
  }
  return text + d.message + " [" + d.code + "]";
}

std::string DiagnosticJson(const Diagnostic& d) {
  return "{\"code\": " + JsonString(d.code) + ", \"file\": " + (d.file.empty() ? "null" : JsonString(d.file)) +
         ", \"line\": " + (d.line == 0 ? "null" : std::to_string(d.line)) +
         ", \"column\": " + (d.column == 0 ? "null" : std::to_string(d.column)) +
         ", \"message\": " + JsonString(d.message) + "}";
}

}  // namespace setupkit
