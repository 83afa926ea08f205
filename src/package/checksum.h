// The package checksum: a table checksum over the setup file with the
// MSB-first table of polynomial 0x04C11DB7 updated LSB-first, no inversion.
#pragma once
#include <cstdint>
#include <span>

namespace setup::package {

// Checksum of `bytes`, continuing from `start` (the loader passes 0).
// "abc" gives 0xF5D3E796; "123456789" gives 0xF014556B.
std::uint32_t PackageChecksum(std::uint32_t start, std::span<const std::uint8_t> bytes);

// The checksum of two ranges one after the other, from the first range's
// checksum `first`, the second's `second` (computed from 0) and the second's
// length: what PackageChecksum(first, second range) gives, so that parts of
// a file can be summed apart and joined.
std::uint32_t JoinPackageChecksums(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

}  // namespace setup::package
