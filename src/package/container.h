// The encrypted container in front of the trailer: check block, 64-bit data
// length and the data, all one CBC chain under the container key.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "package/blowfish.h"

namespace setup::package {

// The 56-byte key derived from a key text (byte j = character j+1's low byte).
std::array<std::uint8_t, 56> DeriveContainerKey(std::string_view keyText);
// The 8-byte check value derived from a key text and the chaining vector.
Block DeriveCheckValue(std::string_view keyText, const Block& vector);

// Decrypts a container into `out`. True when the check block matched and
// exactly the stated length was recovered; `out` is empty when the check fails.
bool DecryptContainer(std::span<const std::uint8_t> container, std::vector<std::uint8_t>& out,
                      std::string_view keyText, const Block& vector);

// Encrypts `data` into a container of 16 + 8 * ceil(size / 8) bytes.
std::vector<std::uint8_t> EncryptContainer(std::span<const std::uint8_t> data,
                                           std::string_view keyText, const Block& vector);

}  // namespace setup::package
