// The default stub: setup-x86.exe or setup-x64.exe next to setupkit itself.
#include "kit/stub_locator.h"

#include <string>

#include "kit/kit_error.h"

namespace setupkit {
namespace fs = std::filesystem;

fs::path StubInFolder(const fs::path& toolFolder, std::string_view arch) {
  const fs::path stub = toolFolder / ("setup-" + std::string(arch) + ".exe");
  std::error_code ec;
  if (!fs::is_regular_file(stub, ec)) {
    throw KitError("no " + std::string(arch) + " setup stub beside setupkit (looked for " + stub.string() +
                   "); pass --stub STUB.exe");
  }
  return stub;
}

fs::path StubBesideTool(std::string_view arch) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    throw KitError("cannot find setupkit's own folder (" + ec.message() + "); pass --stub STUB.exe");
  }
  return StubInFolder(self.parent_path(), arch);
}

}  // namespace setupkit
