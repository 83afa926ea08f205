// The signing step: run the tool without a shell, then check what it wrote.
#include "kit/pack/signing.h"

#include <vector>

#include "kit/check/verify.h"
#include "kit/core/diagnostic_codes.h"
#include "kit/core/diagnostics.h"
#include "kit/core/paths.h"
#include "kit/io/child_program.h"
#include "kit/io/command_line.h"
#include "kit/io/file_io.h"
#include "kit/io/output_file.h"
#include "kit/io/workspace.h"
#include "package/certificate_table.h"
#include "package/trailer.h"

namespace setupkit {
namespace fs = std::filesystem;
namespace pkg = setup::package;

namespace {

// A free name for the signed file beside `target`, recorded (the tool
// creates the file; some tools refuse to write over an existing one).
std::unique_ptr<TemporaryFile> ReserveSignedName(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path name = ".";
    name += target.filename();
    name += PathFromUtf8(".setupkit-" + std::to_string(CurrentProcessId()) + "-signed-" + std::to_string(attempt) + ".tmp");
    const fs::path path = folder / name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) continue;
    CreateRecordedTemporary(path, [] { return true; });
    return std::make_unique<TemporaryFile>(path);
  }
  throw KitError(codes::kOutputUnwritable, "cannot find a free name for the signed file in " + PathToUtf8(folder));
}

}  // namespace

std::optional<std::string> SignedLayoutProblem(std::span<const std::uint8_t> image) {
  const std::optional<pkg::PeLayout> layout = pkg::ReadPeLayout(image);
  if (!layout) return "the signed file is no Windows program image";
  if (!layout->certificateTable) return "the signed file carries no signature (no certificate table)";
  const pkg::CertificateTable& table = *layout->certificateTable;
  if (table.offset + table.size < image.size()) {
    return std::to_string(image.size() - (table.offset + table.size)) +
           " bytes follow the signature: the signer appended data behind it, and nothing may follow the signature";
  }
  if (!table.EndsFile(image.size())) return "the signature reaches past the end of the file";
  const pkg::TrailerLocation location = pkg::LocatePackageTrailer(image);
  if (location.fault != pkg::TrailerFault::None) return location.detail;
  if (location.place == pkg::TrailerPlace::None) return "the package's trailer is gone";
  if (location.trailerEnd > table.offset) return "the package's trailer does not end where the signature begins";
  return std::nullopt;
}

std::unique_ptr<TemporaryFile> SignSetupFile(const fs::path& staged, const fs::path& target, std::string_view command) {
  std::vector<std::string> arguments;
  try {
    arguments = SplitCommandText(command);
  } catch (const KitError& e) {
    throw KitError(codes::kSignCommand, std::string("signing command: ") + e.what());
  }
  if (arguments.empty()) throw KitError(codes::kSignCommand, "signing command: it is empty");
  bool hasOut = false;
  for (const std::string& argument : arguments) hasOut = hasOut || argument.find("{out}") != std::string::npos;
  std::unique_ptr<TemporaryFile> signedFile;
  if (hasOut) signedFile = ReserveSignedName(target);
  const std::string in = PathToUtf8(staged);
  const std::string out = signedFile ? PathToUtf8(signedFile->path()) : std::string();
  for (std::string& argument : arguments) argument = SubstitutePaths(argument, in, out);

  int exitCode = 0;
  try {
    exitCode = RunProgram(arguments);
  } catch (const KitError& e) {
    throw KitError(codes::kSignFailed, std::string("signing: ") + e.what());
  }
  if (exitCode != 0) {
    throw KitError(codes::kSignFailed, "signing: " + arguments[0] + " ended with exit code " +
                                           std::to_string(exitCode) + "; nothing written");
  }
  const fs::path result = signedFile ? signedFile->path() : staged;
  std::error_code ec;
  if (!fs::is_regular_file(result, ec)) {
    throw KitError(codes::kSignFailed, "signing: " + arguments[0] + " wrote no file at {out}; nothing written");
  }
  std::vector<std::uint8_t> image;
  try {
    image = ReadFileBytes(result);
  } catch (const KitError& e) {
    throw KitError(codes::kSignFailed, std::string("signing: ") + e.what());
  }
  if (const std::optional<std::string> problem = SignedLayoutProblem(image)) {
    throw KitError(codes::kSignLayout, "signing: " + *problem + "; nothing written");
  }
  const std::vector<Diagnostic> faults = VerifySetupFile(image);
  if (!faults.empty()) {
    std::vector<Diagnostic> broken;
    for (const Diagnostic& fault : faults) {
      broken.push_back(MakeDiagnostic(codes::kSignDamaged, "signing broke the package: " + fault.message));
    }
    throw KitError(std::move(broken));
  }
  return signedFile;
}

}  // namespace setupkit
