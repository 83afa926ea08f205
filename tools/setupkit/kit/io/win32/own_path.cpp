// The running setupkit's own file on Windows.
#include "kit/io/own_path.h"

#include <windows.h>

#include <vector>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"

namespace setupkit {

std::filesystem::path OwnProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) throw KitError(codes::kBuildFailed, "cannot find setupkit's own folder; pass --stub STUB.exe");
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace setupkit
