// The list of diagnostic codes, and the coded problems of an error as they
// are shown: on stderr and in --json.
#include "kit/core/diagnostics.h"

#include <algorithm>
#include <array>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/json_text.h"

namespace setupkit {

namespace {

constexpr std::array kCodes = {
    DiagnosticCode{codes::kUsage, Severity::Error, "the command line is wrong (exit code 2)"},
    DiagnosticCode{codes::kManifestUnreadable, Severity::Error, "the manifest file cannot be read"},
    DiagnosticCode{codes::kManifestSyntax, Severity::Error,
                   "the manifest is no valid TOML, or holds a character outside a text or comment"},
    DiagnosticCode{codes::kManifestUnknownKey, Severity::Error,
                   "a table of the manifest has a key setupkit does not know"},
    DiagnosticCode{codes::kManifestMissingFile, Severity::Error,
                   "a source, picture or icon the manifest names is missing or is no file"},
    DiagnosticCode{codes::kManifestText, Severity::Error,
                   "a text holds a character Windows-1252 cannot hold, or is longer than its field"},
    DiagnosticCode{codes::kManifestDuplicateName, Severity::Error,
                   "two items with different sources unpack under one name"},
    DiagnosticCode{codes::kManifestValue, Severity::Error,
                   "any other value the manifest's checks refuse (a type, kind, pack mode, version, order, copy "
                   "target, name, define name, a ${ without its }, or the number of items)"},
    DiagnosticCode{codes::kManifestUndefinedDefine, Severity::Error,
                   "a ${NAME} that neither --define nor the manifest's [defines] gives a value"},
    DiagnosticCode{codes::kManifestUnsetEnvironment, Severity::Error,
                   "a ${env:NAME} whose environment variable is not set"},
    DiagnosticCode{codes::kManifestFileSet, Severity::Error,
                   "a file set matches no file, makes more files than a package holds or names too large a tree, "
                   "is given a name, is optional with more than one file, or holds a link leading outside its "
                   "folder; {dir} outside a file set's copy target"},
    DiagnosticCode{codes::kManifestWrongKind, Severity::Error,
                   "an msi item's file is no Windows Installer package, or a run item's file no Windows program (a DLL "
                   "or driver is none)"},
    DiagnosticCode{codes::kDefineArgument, Severity::Error,
                   "a --define is not NAME=VALUE with a define name (exit code 1)"},
    DiagnosticCode{codes::kStubMissing, Severity::Error, "no --stub and no default stub where setupkit looks for it"},
    DiagnosticCode{
        codes::kStubInvalid, Severity::Error,
        "the stub cannot be read or is no x86 or x64 Windows program a package fits (checked before packing)"},
    DiagnosticCode{codes::kSourceUnreadable, Severity::Error, "a file to pack cannot be read while packing"},
    DiagnosticCode{codes::kPictureInvalid, Severity::Error, "the welcome picture or the icon cannot be used"},
    DiagnosticCode{codes::kOutputOverInput, Severity::Error, "-o names the manifest, the stub or a file to pack"},
    DiagnosticCode{codes::kOutputUnwritable, Severity::Error,
                   "the setup file, its folder, a temporary part or the dependency file cannot be written"},
    DiagnosticCode{codes::kDepfilePath, Severity::Error,
                   "with --depfile: a path the dependency file cannot hold so that make, Ninja and CMake read it back "
                   "(checked before building)"},
    DiagnosticCode{codes::kManifestCommand, Severity::Error,
                   "--no-manifest-commands and a manifest that names a command to run ([build] sign), without "
                   "--sign or --no-sign"},
    DiagnosticCode{codes::kTooLarge, Severity::Error, "the setup file would reach 2 GiB"},
    DiagnosticCode{codes::kReadBackFailed, Severity::Error,
                   "the written setup file does not read back as it was packed"},
    DiagnosticCode{codes::kWarningsAsErrors, Severity::Error,
                   "--warnings-as-errors and a warning that was not silenced: nothing written"},
    DiagnosticCode{codes::kSignCommand, Severity::Error,
                   "the signing command is empty or cannot be split into arguments"},
    DiagnosticCode{codes::kSignFailed, Severity::Error,
                   "the signing command did not start, ended with a non-zero exit code or wrote no file"},
    DiagnosticCode{codes::kSignLayout, Severity::Error,
                   "the signed file breaks the setup file's layout: no signature, data behind the signature, or the "
                   "package's trailer not ending where the signature begins"},
    DiagnosticCode{codes::kSignDamaged, Severity::Error, "the signed file's package no longer verifies"},
    DiagnosticCode{codes::kInputUnreadable, Severity::Error,
                   "the setup file to inspect, verify or extract cannot be read"},
    DiagnosticCode{codes::kNotASetupFile, Severity::Error, "the file carries no package trailer"},
    DiagnosticCode{codes::kSetupDamaged, Severity::Error, "the setup file's package is damaged (one per fault found)"},
    DiagnosticCode{codes::kSetupNotAProgram, Severity::Error,
                   "verify: the program image in front of the package is no x86 or x64 Windows program"},
    DiagnosticCode{codes::kExtractRefused, Severity::Error, "a packed file's name could write outside the folder"},
    DiagnosticCode{codes::kBuildFailed, Severity::Error, "any other failure of the build"},
    DiagnosticCode{codes::kInternal, Severity::Error, "an unexpected failure inside setupkit"},
    DiagnosticCode{codes::kNoTitle, Severity::Warning, "the package has no title"},
    DiagnosticCode{codes::kPictureSize, Severity::Warning,
                   "the welcome picture's size does not suit the welcome screen's buttons"},
    DiagnosticCode{codes::kCaptionUnused, Severity::Warning, "an item that is not optional has a caption"},
    DiagnosticCode{codes::kCaptionMissing, Severity::Warning, "an optional item has no caption"},
    DiagnosticCode{codes::kSignedStub, Severity::Warning,
                   "the stub is already signed; appending the package breaks it"},
    DiagnosticCode{codes::kBzip2Larger, Severity::Warning, "bzip2 makes some files larger"},
    DiagnosticCode{codes::kSignatureWindow, Severity::Warning,
                   "verify: the signature pushes the trailer out of the last 6000 bytes; older setups miss it"},
    DiagnosticCode{codes::kPlaceholderInParameters, Severity::Warning,
                   "a run or msi item's parameters hold a folder placeholder, %NAME% or ${...}, passed as written"},
    DiagnosticCode{codes::kSourcePackedTwice, Severity::Warning,
                   "two items pack the same source file: the setup file holds its data twice"},
    DiagnosticCode{codes::kX64ProgramX86Stub, Severity::Warning,
                   "a run item's program is x64 only, and the setup file is built with the x86 stub"},
    DiagnosticCode{codes::kUnclassified, Severity::Warning, "a warning without a code of its own"},
};

}  // namespace

std::span<const DiagnosticCode> DiagnosticCodes() { return kCodes; }

bool IsWarningCode(std::string_view code) {
  return std::any_of(kCodes.begin(), kCodes.end(),
                     [&](const DiagnosticCode& c) { return c.code == code && c.severity == Severity::Warning; });
}

std::vector<Diagnostic> ErrorDiagnostics(const std::exception& error) {
  std::vector<Diagnostic> out;
  if (const auto* kit = dynamic_cast<const KitError*>(&error)) {
    out = kit->diagnostics();
  } else {
    out.push_back(MakeDiagnostic(codes::kInternal, error.what()));
  }
  if (out.empty()) out.push_back(MakeDiagnostic(codes::kInternal, "failed without a message"));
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
