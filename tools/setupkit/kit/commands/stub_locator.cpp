// The default stub: setup-x86.exe or setup-x64.exe next to setupkit itself,
// or in the installed layout's lib/setupkit.
#include "kit/commands/stub_locator.h"

#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "kit/io/own_path.h"

namespace setupkit {
namespace fs = std::filesystem;

fs::path StubInFolder(const fs::path& toolFolder, std::string_view arch) {
  const fs::path stub = toolFolder / ("setup-" + std::string(arch) + ".exe");
  std::error_code ec;
  if (!fs::is_regular_file(stub, ec)) {
    throw KitError(codes::kStubMissing, "no " + std::string(arch) + " setup stub beside setupkit (looked for " +
                                            PathToUtf8(stub) + "); pass --stub STUB.exe");
  }
  return stub;
}

fs::path StubBesideTool(std::string_view arch) {
  return StubInFolder(OwnProgramPath().parent_path(), arch);
}

fs::path DefaultStub(std::string_view arch) {
  const fs::path tool = OwnProgramPath().parent_path();
  const fs::path installed = tool.parent_path() / "lib" / "setupkit";
  std::error_code ec;
  if (fs::is_regular_file(installed / ("setup-" + std::string(arch) + ".exe"), ec) &&
      !fs::is_regular_file(tool / ("setup-" + std::string(arch) + ".exe"), ec)) {
    return StubInFolder(installed, arch);
  }
  try {
    return StubInFolder(tool, arch);
  } catch (const KitError&) {
    throw KitError(
        codes::kStubMissing,
        "no " + std::string(arch) + " setup stub beside setupkit (looked for " +
            PathToUtf8(tool / ("setup-" + std::string(arch) + ".exe")) + " and " +
            PathToUtf8(installed / ("setup-" + std::string(arch) + ".exe")) +
            "); pass --stub STUB.exe, or build the builder with both stubs beside it: cmake --preset builder "
            "&& cmake --build --preset builder (README, \"Getting the builder\")");
  }
}

}  // namespace setupkit
