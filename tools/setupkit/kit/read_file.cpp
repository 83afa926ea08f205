// Whole-file reading and writing (see file_io.h), the same on every system
// the builder runs on: reading through the C++ library's streams, writing
// through a StagedFile, whose system calls differ by system.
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

void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
  StagedFile file(target);
  file.Write(data);
  file.Commit();
}

}  // namespace setupkit
