// The command-line front end: parses arguments with CLI11 and hands each
// command to the library.
#include "kit/commands/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "kit/check/setup_facts.h"
#include "kit/check/verify.h"
#include "kit/commands/build_summary.h"
#include "kit/commands/depfile.h"
#include "kit/commands/extract.h"
#include "kit/commands/inspect.h"
#include "kit/commands/outcome.h"
#include "kit/commands/stub_locator.h"
#include "kit/commands/version.h"
#include "kit/core/diagnostics.h"
#include "kit/core/json_text.h"
#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/core/secret_mask.h"
#include "kit/io/file_io.h"
#include "kit/io/terminal.h"
#include "kit/io/workspace.h"
#include "kit/manifest/manifest.h"
#include "kit/manifest/manifest_defines.h"
#include "kit/manifest/nearest_name.h"
#include "kit/pack/builder.h"

namespace setupkit {
namespace fs = std::filesystem;

namespace {

struct Options {
  std::string manifest;
  std::string output;
  std::string stub;
  std::string arch = "x86";
  std::string setupFile;
  bool json = false;
  bool quiet = false;
  bool warningsAsErrors = false;
  std::vector<std::string> noWarn;
  std::string sign;
  bool noSign = false;
  bool noManifestCommands = false;
  std::string depfile;
  std::string folder;
  std::vector<std::string> defines;  // NAME=VALUE
};

// Where the manifest's reference lies, for the help texts.
constexpr const char* kManifestReference =
    "Manifest reference: docs/manifest.md (every key, the folder placeholders, the welcome picture, signing).\n"
    "Diagnostic codes and the --json schema: docs/diagnostics.md.";

// The error of a failed step, as coded diagnostics, into `outcome`.
void Fail(Outcome& outcome, const std::exception& e) {
  std::vector<Diagnostic> errors = ErrorDiagnostics(e);
  outcome.errors.insert(outcome.errors.end(), errors.begin(), errors.end());
  outcome.exitCode = kExitFailure;
}

// The warnings whose codes are not silenced.
std::vector<Diagnostic> Warnings(const std::vector<Diagnostic>& warnings, const std::set<std::string>& silenced) {
  std::vector<Diagnostic> out;
  for (const Diagnostic& d : warnings) {
    if (silenced.count(d.code) == 0) out.push_back(d);
  }
  return out;
}

// The setup file to inspect, verify or extract; a file that cannot be read
// is the input's fault.
std::vector<std::uint8_t> ReadInput(const std::string& setupFile) {
  try {
    return ReadFileBytes(PathFromUtf8(setupFile));
  } catch (const KitError& e) {
    throw KitError(codes::kInputUnreadable, e.what());
  }
}

Outcome Build(const Options& o, SecretMask& mask) {
  Outcome outcome;
  // A build stopped by a signal deletes its temporary files on the way out.
  const StopCleanup stopCleanup;
  BuildOptions options;
  options.warningsAsErrors = o.warningsAsErrors;
  options.silenced = std::set<std::string>(o.noWarn.begin(), o.noWarn.end());
  options.sign = o.sign;
  options.noSign = o.noSign;
  const fs::path manifestPath = PathFromUtf8(o.manifest);
  const fs::path output = PathFromUtf8(o.output);
  Manifest manifest;
  try {
    std::error_code ec;
    if (fs::equivalent(output, manifestPath, ec)) {
      throw KitError(codes::kOutputOverInput,
                     "-o " + o.output + " names the manifest; the setup file must be written elsewhere");
    }
    ManifestInputs inputs;
    // Every environment value the manifest reads is kept out of what is shown.
    inputs.environment = [&mask](const std::string& name) {
      std::optional<std::string> value = ProcessEnvironment(name);
      if (value) mask.Add(name, *value);
      return value;
    };
    for (const std::string& define : o.defines) {
      const auto [name, value] = ParseDefineArgument(define);
      inputs.defines[name] = value;  // the last one given wins
    }
    manifest = LoadManifest(manifestPath, inputs);
    if (o.noManifestCommands && !manifest.sign.empty() && o.sign.empty() && !o.noSign) {
      throw KitError(codes::kManifestCommand,
                     "build: sign runs a command, and --no-manifest-commands lets no manifest run one: give the "
                     "signing command with --sign, or build with --no-sign",
                     Place{o.manifest});
    }
  } catch (const std::exception& e) {
    Fail(outcome, e);
    return outcome;
  }
  BuildReport report;
  std::optional<ProgressPrinter> progress;
  if (!o.quiet) progress.emplace(std::cerr, StderrIsTerminal(), &mask);
  if (progress) options.progress = &*progress;
  try {
    const fs::path stub = o.stub.empty() ? DefaultStub(o.arch) : PathFromUtf8(o.stub);
    // A path the dependency file cannot hold is refused before anything is built.
    std::vector<fs::path> depfileInputs{manifestPath};
    if (!o.depfile.empty()) {
      const std::vector<fs::path> inputs = BuildInputs(manifest, stub);
      depfileInputs.insert(depfileInputs.end(), inputs.begin(), inputs.end());
      (void)DepfileText(output, depfileInputs);
    }
    BuildSetupFile(manifest, stub, output, options, &report);
    if (!o.depfile.empty()) WriteDepfile(PathFromUtf8(o.depfile), output, depfileInputs);
  } catch (const std::exception& e) {
    progress.reset();
    Fail(outcome, e);
    // Warnings made errors are among the errors; others still are warnings.
    const bool promoted = !outcome.errors.empty() && outcome.errors.back().code == codes::kWarningsAsErrors;
    if (!promoted) outcome.warnings = Warnings(manifest.warnings, options.silenced);
    return outcome;
  }
  progress.reset();  // clears the progress line
  outcome.warnings = Warnings(report.warnings, {});
  outcome.resultJson = FormatBuildSummaryJson(report, o.output);
  if (!o.json && !o.quiet) std::cout << mask.Apply(FormatBuildSummaryText(report, o.output));
  return outcome;
}

Outcome Inspect(const Options& o) {
  Outcome outcome;
  try {
    const std::vector<std::uint8_t> image = ReadInput(o.setupFile);
    const InspectReport report = InspectSetupFile(image);
    outcome.resultJson = FormatInspectJson(report);
    if (!o.json) std::cout << FormatInspectText(report);
    if (!report.loadProblem.empty()) {
      outcome.errors.push_back(MakeDiagnostic(codes::kSetupDamaged, report.loadProblem, Place{o.setupFile}));
      outcome.exitCode = kExitFailure;
    }
  } catch (const std::exception& e) {
    Fail(outcome, e);
    for (Diagnostic& d : outcome.errors) d.file = o.setupFile;
  }
  return outcome;
}

Outcome Verify(const Options& o) {
  Outcome outcome;
  std::vector<std::uint8_t> image;
  try {
    image = ReadInput(o.setupFile);
  } catch (const std::exception& e) {
    Fail(outcome, e);
    return outcome;
  }
  const std::vector<Diagnostic> faults = VerifySetupFile(image);
  const SignatureReport signature = DescribeSignature(image);
  if (!o.json) {
    std::cout << o.setupFile << ": " << signature.summary << "\n";
    if (faults.empty()) std::cout << o.setupFile << ": sound\n";
  }
  if (!signature.warning.empty()) {
    outcome.warnings.push_back(MakeDiagnostic(codes::kSignatureWindow, signature.warning, Place{o.setupFile}));
  }
  std::string findings;
  for (const Diagnostic& fault : faults) {
    findings += (findings.empty() ? "" : ", ") + JsonString(fault.message);
    Diagnostic d = fault;
    d.file = o.setupFile;
    outcome.errors.push_back(std::move(d));
    outcome.exitCode = kExitFailure;
  }
  outcome.resultJson = "{\"setup_file\": " + JsonString(o.setupFile) + ", \"sound\": " +
                       (faults.empty() ? "true" : "false") + ", \"signature\": " + JsonString(signature.summary) +
                       ", \"findings\": [" + findings + "]}";
  return outcome;
}

Outcome Extract(const Options& o) {
  Outcome outcome;
  try {
    std::string files;
    for (const fs::path& written : ExtractSetupFile(ReadInput(o.setupFile), PathFromUtf8(o.folder))) {
      if (!o.json) std::cout << PathToUtf8(written) << "\n";
      files += (files.empty() ? "" : ", ") + JsonString(PathToUtf8(written));
    }
    outcome.resultJson = "{\"setup_file\": " + JsonString(o.setupFile) + ", \"folder\": " + JsonString(o.folder) +
                         ", \"files\": [" + files + "]}";
  } catch (const std::exception& e) {
    Fail(outcome, e);
  }
  return outcome;
}

// Whether the command line asks for JSON, looked at before it is parsed, so
// that a wrong command line is answered in JSON too.
bool AsksForJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--json") return true;
  }
  return false;
}

}  // namespace

int RunSetupKit(int argc, char** argv) {
  CLI::App app{"setupkit: builds and examines setup files"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("setupkit ") + kSetupKitVersion);
  app.footer(kManifestReference);
  Options o;
  const auto warningCode = [](const std::string& code) {
    return IsWarningCode(code) ? std::string() : "unknown warning code \"" + code + "\" (see docs/diagnostics.md)";
  };

  CLI::App* build = app.add_subcommand("build", "Build a setup file from a manifest");
  build->add_option("manifest", o.manifest, "Manifest (TOML)")->required();
  build->add_option("-o,--output", o.output, "Setup file to write (its folder is created when missing)")->required();
  build->add_option("--stub", o.stub, "Setup program image to append the package to");
  build->add_option("--arch", o.arch, "Stub to use when --stub is not given")
      ->check(CLI::IsMember({"x86", "x64"}))
      ->capture_default_str();
  build->add_option("-D,--define", o.defines, "NAME=VALUE for ${NAME} in the manifest (repeatable)")
      ->allow_extra_args(false);
  build->add_flag("--warnings-as-errors", o.warningsAsErrors,
                  "Fail, writing nothing, when there is any warning not silenced by --no-warn");
  build->add_option("--no-warn", o.noWarn, "Leave out the warnings with this code (repeatable)")
      ->check(CLI::Validator(warningCode, "CODE"))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  build->add_option("--sign", o.sign,
                    "Sign the finished setup file with this command; {in} and {out} stand for the paths "
                    "(overrides the manifest's [build] sign)");
  build->add_flag("--no-sign", o.noSign, "Do not sign, whatever the manifest says");
  build->add_flag("--no-manifest-commands", o.noManifestCommands,
                  "Refuse a manifest that names a command to run ([build] sign) unless --sign or --no-sign is given");
  build->add_option("--depfile", o.depfile, "Also write the files the setup file was made from, as a make-style depfile");
  build->add_flag("-q,--quiet", o.quiet, "Print only errors and warnings");
  build->add_flag("--json", o.json, "Print the outcome as one JSON document");
  build->footer(kManifestReference);

  CLI::App* inspect = app.add_subcommand("inspect", "Show what a setup file's package holds");
  inspect->add_option("setup", o.setupFile, "Setup file")->required();
  inspect->add_flag("--json", o.json, "Print the outcome as one JSON document");

  CLI::App* verify = app.add_subcommand("verify", "Check a setup file's package throughout");
  verify->add_option("setup", o.setupFile, "Setup file")->required();
  verify->add_flag("--json", o.json, "Print the outcome as one JSON document");

  CLI::App* extract = app.add_subcommand("extract", "Write a setup file's packed files into a folder");
  extract->add_option("setup", o.setupFile, "Setup file")->required();
  extract->add_option("-d,--dir", o.folder, "Folder to write into")->required();
  extract->add_flag("--json", o.json, "Print the outcome as one JSON document");

  // A first word that names no command is said so (CLI11 would ask for a command).
  if (argc > 1 && argv[1][0] != '-') {
    const std::string written = argv[1];
    const std::vector<std::string_view> commands{"build", "inspect", "verify", "extract"};
    if (std::find(commands.begin(), commands.end(), written) == commands.end()) {
      const std::optional<std::string> nearest = NearestName(written, commands);
      const std::string message = "unknown command \"" + written + "\"" +
                                  (nearest ? " (did you mean \"" + *nearest + "\"?)" : "") +
                                  "; the commands are build, inspect, verify and extract (setupkit --help)";
      if (AsksForJson(argc, argv)) {
        Outcome outcome;
        outcome.exitCode = kExitUsage;
        outcome.errors.push_back(MakeDiagnostic(codes::kUsage, message));
        std::cout << FormatOutcomeJson("", outcome) << std::flush;
      }
      std::cerr << "setupkit: " << message << "\n";
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    if (code == 0) return 0;
    if (AsksForJson(argc, argv)) {
      Outcome outcome;
      outcome.exitCode = kExitUsage;
      outcome.errors.push_back(MakeDiagnostic(codes::kUsage, e.what()));
      std::string command;
      for (CLI::App* sub : {build, inspect, verify, extract}) {
        if (sub->parsed()) command = sub->get_name();
      }
      std::cout << FormatOutcomeJson(command, outcome) << std::flush;
    }
    return kExitUsage;
  }

  Outcome outcome;
  std::string command;
  SecretMask mask;
  try {
    if (build->parsed()) command = "build", outcome = Build(o, mask);
    else if (inspect->parsed()) command = "inspect", outcome = Inspect(o);
    else if (verify->parsed()) command = "verify", outcome = Verify(o);
    else if (extract->parsed()) command = "extract", outcome = Extract(o);
    else return kExitUsage;
  } catch (const std::exception& e) {
    // What the commands do not turn into diagnostics themselves (no memory,
    // no thread): still one outcome.
    outcome = Outcome{};
    outcome.exitCode = kExitFailure;
    outcome.errors.push_back(MakeDiagnostic(codes::kInternal, e.what()));
  }
  // No environment value reaches the output, wherever a message quotes it.
  for (std::vector<Diagnostic>* list : {&outcome.errors, &outcome.warnings}) {
    for (Diagnostic& d : *list) {
      d.message = mask.Apply(d.message);
      d.file = mask.Apply(d.file);
    }
  }
  outcome.resultJson = mask.Apply(outcome.resultJson);
  std::cout << std::flush;
  std::cerr << FormatOutcomeText(outcome) << std::flush;
  if (o.json) std::cout << FormatOutcomeJson(command, outcome) << std::flush;
  return outcome.exitCode;
}

}  // namespace setupkit
