// The running setupkit's own file on Linux.
#include "kit/io/own_path.h"

#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"

namespace setupkit {

std::filesystem::path OwnProgramPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    throw KitError(codes::kBuildFailed,
                   "cannot find setupkit's own folder (" + ec.message() + "); pass --stub STUB.exe");
  return self;
}

}  // namespace setupkit
