// The `verify` command: whether a setup file's package is sound throughout.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kit/core/kit_error.h"

namespace setupkit {

// Checks trailer, checksum, container, header data, header, tables and every
// packed file of `image`. Gives one coded problem per fault found
// (not-a-setup-file, setup-not-a-program or setup-damaged); empty when the
// setup file is sound.
std::vector<Diagnostic> VerifySetupFile(std::span<const std::uint8_t> image);

// What `verify` tells about a setup file's signature.
struct SignatureReport {
  std::string summary;   // whether the file is signed, the signature's size and where the trailer was found
  std::string warning;   // empty, or why older setups would not load the file
};

// The signature (the PE certificate table) of `image` and the place of its
// package trailer relative to it.
SignatureReport DescribeSignature(std::span<const std::uint8_t> image);

}  // namespace setupkit
