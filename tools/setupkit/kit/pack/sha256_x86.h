// The SHA-256 block function on x86 processors with the SHA extensions,
// which digest a setup file several times faster than the portable one.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace setupkit {

// Whether this processor has the SHA extensions (always false when the
// builder is not built for x86).
bool HaveSha256Instructions();

// Digests `count` 64-byte blocks at `blocks` into `state` (a, b, ... h) with
// the SHA extensions; `round` is the 64 round constants. Only to be called
// when HaveSha256Instructions().
void Sha256BlocksX86(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks, std::size_t count,
                     const std::array<std::uint32_t, 64>& round);

}  // namespace setupkit
