// The four package format settings shared by the setup and the builder:
// trailer mask and rotation, container key text and chaining vector.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace setup::package {

// One set of format settings. A setup file written with one set is refused
// (checksum or decryption failure) by a setup built with another.
struct PackageSettings {
  std::uint32_t trailerMask = 0;        // XOR mask of the two trailer words
  unsigned trailerRotation = 1;         // rotation of the trailer words, 1..31
  std::string containerKeyText;         // key text; only the low byte of each character is used
  std::array<std::uint8_t, 8> containerVector{};  // initial chaining value of the container cipher
};

// The settings this program was built with (CMake cache variables).
const PackageSettings& BuiltInSettings();

}  // namespace setup::package
