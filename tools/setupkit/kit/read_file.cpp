// Whole-file reading (see file_io.h): the C++ library's streams, the same on
// every system the builder runs on.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "kit/file_io.h"
#include "kit/kit_error.h"
#include "kit/paths.h"

namespace setupkit {

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KitError("cannot read " + PathToUtf8(path) + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
  }
  if (!in) throw KitError("cannot read " + PathToUtf8(path));
  return bytes;
}

}  // namespace setupkit
