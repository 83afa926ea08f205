// The container's block cipher: Blowfish with 16 rounds whose S-boxes stay
// the initial ones (digits of pi); only the P-array depends on the key.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace setup::package {

using Block = std::array<std::uint8_t, 8>;

// Key-dependent P-array and the chaining value of the CBC mode.
struct CipherState {
  std::array<std::uint32_t, 18> P{};
  Block chain{};
  // Overwrites the state with zeros.
  void Clear();
};

// Sets up the P-array from 1..56 key bytes and the chaining value from `iv`
// (8 zero bytes when null). Raises std::invalid_argument
// "Blowfish: Key must be between 1 and 56 bytes long" for other lengths.
void SetKey(CipherState& state, std::span<const std::uint8_t> key, const Block* iv);

// Enciphers or deciphers one block; halves are big-endian words.
Block EncipherBlock(const CipherState& state, const Block& plain);
Block DecipherBlock(const CipherState& state, const Block& cipher);

// CBC decryption of one block: DecipherBlock(c) XOR chain; chain := c.
Block DecryptBlockChained(CipherState& state, const Block& cipher);
// CBC encryption of one block: c := EncipherBlock(p XOR chain); chain := c.
Block EncryptBlockChained(CipherState& state, const Block& plain);

}  // namespace setup::package
