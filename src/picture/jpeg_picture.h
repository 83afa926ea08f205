// The welcome picture's decoder: the package's JPEG picture into 32-bit
// pixels, within fixed bounds. The setup shows pictures with it and the
// builder checks them with it, so both agree on what decodes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace setup::picture {

// The largest welcome picture decoded, each way. The picture is made for a
// 400 x 269 window; 4096 x 4096 leaves ample room and caps its pixels at
// 64 MiB, whose sizes fit in 32 bits on every build.
inline constexpr std::uint32_t kMaxPictureWidth = 4096;
inline constexpr std::uint32_t kMaxPictureHeight = 4096;

// The cap on libjpeg's whole-picture buffers (progressive and multi-scan
// pictures keep all their coefficients while decoding); a picture that
// needs more is refused. With the 64 MiB of pixels, no picture makes the
// decoder hold more than 128 MiB beside libjpeg's row buffers and tables,
// which grow with the width only (a few MiB at 4096 pixels).
inline constexpr std::size_t kMaxPictureDecoderMemory = std::size_t{64} << 20;

// Whether a picture of width x height pixels is within the bounds above
// (and not empty).
bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// Decodes a JPEG image held in memory into 32-bit pixels, within the bounds
// above. Raises std::runtime_error naming the fault when the data is no
// decodable JPEG, is cut short, or is too large.
platform::Picture DecodeJpeg(std::span<const std::uint8_t> jpeg);

}  // namespace setup::picture
