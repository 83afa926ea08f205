// The welcome picture's size against the welcome screen: the two button
// zones the picture must carry, and the size the screen was designed for.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace setupkit {

// A picture's width and height in pixels.
struct PictureSize {
  int width = 0;
  int height = 0;
};

// The size given by a JPEG file's first frame header (SOF marker); nothing
// when the bytes hold none before their end.
std::optional<PictureSize> ReadJpegSize(std::span<const std::uint8_t> jpeg);

// What is wrong with a welcome picture of `size` for the welcome screen, as
// a message beginning with "is W x H pixels"; nothing for 400 x 269.
std::optional<std::string> WelcomePictureProblem(PictureSize size);

}  // namespace setupkit
