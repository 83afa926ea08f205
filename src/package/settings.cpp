// The format settings this program was built with.
#include "package/settings.h"

#include "package/build_settings.h"

namespace setup::package {

const PackageSettings& BuiltInSettings() {
  static const PackageSettings settings = [] {
    PackageSettings s;
    s.trailerMask = generated::kTrailerMask;
    s.trailerRotation = generated::kTrailerRotation;
    s.containerKeyText.assign(std::begin(generated::kContainerKeyText), std::end(generated::kContainerKeyText));
    std::copy(std::begin(generated::kContainerVector), std::end(generated::kContainerVector),
              s.containerVector.begin());
    return s;
  }();
  return settings;
}

}  // namespace setup::package
