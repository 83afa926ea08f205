// Strict decoding of one packed file's bzip2 stream: the stream must be
// complete and fill its stored size exactly.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace setupkit {

// Decodes `input` as exactly one complete bzip2 stream and gives its decoded
// length; appends the decoded bytes to `out` when it is not null. Raises
// KitError saying what is wrong: damaged data, a stream cut short, or bytes
// behind the end of the stream, or more than `limit` decoded bytes.
std::uint64_t DecodeBzip2Strictly(std::span<const std::uint8_t> input, std::vector<std::uint8_t>* out,
                                  std::uint64_t limit = UINT64_MAX);

}  // namespace setupkit
