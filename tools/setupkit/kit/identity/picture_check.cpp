// The welcome picture decoded once at build time with the setup's decoder.
#include "kit/identity/picture_check.h"

#include <stdexcept>
#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "kit/core/paths.h"
#include "picture/jpeg_picture.h"

namespace setupkit {

void RefuseUnshowablePicture(const std::filesystem::path& path, std::span<const std::uint8_t> jpeg) {
  try {
    (void)setup::picture::DecodeJpeg(jpeg);
  } catch (const std::runtime_error& e) {
    throw KitError(codes::kPictureInvalid, "package: picture " + PathToUtf8(path) + ": " + e.what());
  }
}

}  // namespace setupkit
