// The command-line front end: parses arguments with CLI11 and hands each
// command to the library.
#include "kit/cli.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "kit/build_summary.h"
#include "kit/builder.h"
#include "kit/extract.h"
#include "kit/file_io.h"
#include "kit/inspect.h"
#include "kit/kit_error.h"
#include "kit/manifest_defines.h"
#include "kit/paths.h"
#include "kit/setup_facts.h"
#include "kit/stub_locator.h"
#include "kit/terminal.h"
#include "kit/verify.h"
#include "kit/version.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::string manifest;
  std::string output;
  std::string stub;
  std::string arch = "x86";
  std::string setupFile;
  bool json = false;
  bool quiet = false;
  bool warningsAsErrors = false;
  std::string folder;
  std::vector<std::string> defines;  // NAME=VALUE
};

// Where the manifest's reference lies, for the help texts.
constexpr const char* kManifestReference =
    "Manifest reference: docs/manifest.md (every key, the folder placeholders, the welcome picture, signing).";

// Writes each line of `text` behind "setupkit: ".
void PrintLines(std::ostream& out, const std::string& text, const std::string& prefix = "") {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out << "setupkit: " << prefix << line << "\n";
}

int Build(const Options& o) {
  const fs::path stub = o.stub.empty() ? StubBesideTool(o.arch) : PathFromUtf8(o.stub);
  BuildReport report;
  BuildOptions options;
  options.warningsAsErrors = o.warningsAsErrors;
  for (const std::string& define : o.defines) {
    const auto [name, value] = ParseDefineArgument(define);
    options.defines[name] = value;  // the last one given wins
  }
  std::optional<ProgressPrinter> progress;
  if (!o.quiet) progress.emplace(std::cerr, StderrIsTerminal());
  if (progress) options.progress = &*progress;
  BuildFromManifest(PathFromUtf8(o.manifest), stub, PathFromUtf8(o.output), &report, options);
  progress.reset();  // clears the progress line
  for (const std::string& warning : report.warnings) PrintLines(std::cerr, warning, "warning: ");
  if (o.json) std::cout << FormatBuildSummaryJson(report, o.output);
  else if (!o.quiet) std::cout << FormatBuildSummaryText(report, o.output);
  return 0;
}

int Inspect(const Options& o) {
  const InspectReport report = InspectSetupFile(ReadFileBytes(PathFromUtf8(o.setupFile)));
  std::cout << (o.json ? FormatInspectJson(report) : FormatInspectText(report));
  if (!report.loadProblem.empty()) {
    std::cerr << "setupkit: " << o.setupFile << ": " << report.loadProblem << "\n";
    return kExitFailure;
  }
  return 0;
}

int Verify(const Options& o) {
  const std::vector<std::uint8_t> image = ReadFileBytes(PathFromUtf8(o.setupFile));
  const std::vector<std::string> faults = VerifySetupFile(image);
  const SignatureReport signature = DescribeSignature(image);
  std::cout << o.setupFile << ": " << signature.summary << "\n";
  if (!signature.warning.empty()) std::cerr << "setupkit: " << o.setupFile << ": warning: " << signature.warning << "\n";
  if (faults.empty()) {
    std::cout << o.setupFile << ": sound\n";
    return 0;
  }
  for (const std::string& fault : faults) std::cerr << "setupkit: " << o.setupFile << ": " << fault << "\n";
  return kExitFailure;
}

int Extract(const Options& o) {
  for (const fs::path& written : ExtractSetupFile(ReadFileBytes(PathFromUtf8(o.setupFile)), PathFromUtf8(o.folder))) {
    std::cout << PathToUtf8(written) << "\n";
  }
  return 0;
}

}  // namespace

int RunSetupKit(int argc, char** argv) {
  CLI::App app{"setupkit: builds and examines setup files"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("setupkit ") + kSetupKitVersion);
  app.footer(kManifestReference);
  Options o;

  CLI::App* build = app.add_subcommand("build", "Build a setup file from a manifest");
  build->add_option("manifest", o.manifest, "Manifest (TOML)")->required();
  build->add_option("-o,--output", o.output, "Setup file to write")->required();
  build->add_option("--stub", o.stub, "Setup program image to append the package to");
  build->add_option("--arch", o.arch, "Stub to use when --stub is not given")
      ->check(CLI::IsMember({"x86", "x64"}))
      ->capture_default_str();
  build->add_option("-D,--define", o.defines, "NAME=VALUE for ${NAME} in the manifest (repeatable)")
      ->allow_extra_args(false);
  build->add_flag("--warnings-as-errors", o.warningsAsErrors, "Fail, writing nothing, when there is any warning");
  build->add_flag("-q,--quiet", o.quiet, "Print only errors and warnings");
  build->add_flag("--json", o.json, "Print the summary as JSON");
  build->footer(kManifestReference);

  CLI::App* inspect = app.add_subcommand("inspect", "Show what a setup file's package holds");
  inspect->add_option("setup", o.setupFile, "Setup file")->required();
  inspect->add_flag("--json", o.json, "Write JSON");

  CLI::App* verify = app.add_subcommand("verify", "Check a setup file's package throughout");
  verify->add_option("setup", o.setupFile, "Setup file")->required();

  CLI::App* extract = app.add_subcommand("extract", "Write a setup file's packed files into a folder");
  extract->add_option("setup", o.setupFile, "Setup file")->required();
  extract->add_option("-d,--dir", o.folder, "Folder to write into")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }

  try {
    if (build->parsed()) return Build(o);
    if (inspect->parsed()) return Inspect(o);
    if (verify->parsed()) return Verify(o);
    if (extract->parsed()) return Extract(o);
  } catch (const KitError& e) {
    PrintLines(std::cerr, e.what());
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "setupkit: " << e.what() << "\n";
    return kExitFailure;
  }
  return kExitUsage;
}

}  // namespace setupkit
