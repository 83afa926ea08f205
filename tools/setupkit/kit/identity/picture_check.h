// The builder's check of the welcome picture: decoded at build time with the
// setup's own decoder, so that a picture the setup would refuse never goes
// into a package.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

namespace setupkit {

// Decodes `jpeg`, the bytes of the picture file `path`, as the setup does.
// Raises KitError naming the file and the reason when the setup would refuse
// the picture (not decodable, cut short, without components, too large).
void RefuseUnshowablePicture(const std::filesystem::path& path, std::span<const std::uint8_t> jpeg);

}  // namespace setupkit
