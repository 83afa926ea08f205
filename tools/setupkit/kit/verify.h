// The `verify` command: whether a setup file's package is sound throughout.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace setupkit {

// Checks trailer, checksum, container, header data, header, tables and every
// packed file of `image`. Gives one message per fault found; empty when the
// setup file is sound.
std::vector<std::string> VerifySetupFile(std::span<const std::uint8_t> image);

}  // namespace setupkit
