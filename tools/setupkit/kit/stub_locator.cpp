// The default stub: setup-x86.exe or setup-x64.exe next to setupkit itself.
#include "kit/stub_locator.h"

#include <string>

#include "kit/kit_error.h"
#include "kit/own_path.h"
#include "kit/paths.h"

namespace setupkit {
namespace fs = std::filesystem;

fs::path StubInFolder(const fs::path& toolFolder, std::string_view arch) {
  const fs::path stub = toolFolder / ("setup-" + std::string(arch) + ".exe");
  std::error_code ec;
  if (!fs::is_regular_file(stub, ec)) {
    throw KitError("no " + std::string(arch) + " setup stub beside setupkit (looked for " + PathToUtf8(stub) +
                   "); pass --stub STUB.exe");
  }
  return stub;
}

fs::path StubBesideTool(std::string_view arch) {
  return StubInFolder(OwnProgramPath().parent_path(), arch);
}

}  // namespace setupkit
