// libFuzzer target for setupkit's resource reader and writer. Any bytes as
// a program image give a KitError, or resources that the writer puts back
// into the image, after which the image reads back the same, carries a
// right PE checksum and is rewritten unchanged; stamped with an icon and
// version information it reads them back. The same bytes as an icon file
// or a version block give images within their bounds or a KitError. Never
// a crash, a hang, an unbounded allocation or another exception.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "kit/core/kit_error.h"
#include "kit/identity/identity.h"
#include "kit/identity/pe_resources.h"

namespace {

using namespace setupkit;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The identity every image is stamped with: two small icon images and a
// few version strings.
Identity SeedIdentity() {
  Identity id;
  std::vector<IconImage> icon(2);
  for (std::size_t i = 0; i < icon.size(); ++i) {
    icon[i].width = icon[i].height = 16u << i;
    icon[i].bitCount = 32;
    icon[i].data.assign(40 + 16 * i, static_cast<std::uint8_t>(0x40 + i));
  }
  id.icon = icon;
  id.strings = VersionStrings{{"CompanyName", "Veltrane"}, {"ProductName", "Quorvix"}};
  id.major = 2;
  id.minor = 7;
  id.build = 1;
  return id;
}

void CheckIconFile(std::span<const std::uint8_t> input) {
  try {
    const std::vector<IconImage> images = ParseIconFile(input);
    Require(!images.empty() && images.size() <= kMaxIconImages);
    for (const IconImage& image : images) {
      Require(!image.data.empty() && image.data.size() <= kMaxIconImageBytes);
      Require(image.width >= 1 && image.width <= 256 && image.height >= 1 && image.height <= 256);
    }
  } catch (const KitError&) {
  }
}

void CheckVersionBlock(std::span<const std::uint8_t> input) {
  try {
    ParseVersionInfo(input);
  } catch (const KitError&) {
  }
}

void CheckImage(std::span<const std::uint8_t> input) {
  std::vector<Resource> resources;
  std::vector<std::uint8_t> image;
  try {
    resources = ReadResources(input);
    image = ReplaceResources(input, resources);
  } catch (const KitError&) {
    return;
  }
  Require(resources.size() <= kMaxResources);
  // The writer's image is one its reader takes whole, and a fixed point.
  Require(StoredPeChecksum(image) == PeChecksum(image));
  const std::vector<Resource> again = ReadResources(image);
  Require(again.size() <= resources.size());
  Require(ReplaceResources(image, again) == image);
  // Each resource read back is one given (the last of several with the
  // same type, name and language); compared one by one for small trees.
  for (const Resource& r : resources.size() <= 256 ? again : std::vector<Resource>{}) {
    bool found = false;
    for (const Resource& given : resources) {
      found = found || (given.type == r.type && given.name == r.name && given.language == r.language &&
                        given.codePage == r.codePage && given.data == r.data);
    }
    Require(found);
  }
  try {
    const std::vector<std::uint8_t> stamped = StampIdentity(input, SeedIdentity());
    const IdentityFacts facts = ReadIdentity(stamped);
    Require(facts.iconSizes.size() == 2 && facts.version.has_value());
    Require(facts.storedChecksum == facts.computedChecksum);
  } catch (const KitError&) {
    // Its own resources and the identity together may go beyond the bounds,
    // or its version information be damaged.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  CheckIconFile(input);
  CheckVersionBlock(input);
  CheckImage(input);
  return 0;
}
