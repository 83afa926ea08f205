// The setup file's identity as Explorer shows it: its icon (an icon group
// and its images) and its version information (VS_VERSION_INFO with the
// usual string table), made from the manifest and written into the stub's
// resources; and the same read back for `inspect`.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/identity/pe_resources.h"

namespace setupkit {

// One image of an icon file.
struct IconImage {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bitCount = 0;
  std::vector<std::uint8_t> data;  // a PNG file or a DIB (header, colours, masks)
};

// Bounds on an icon file. Each image at most 1 MiB: the largest image an
// icon holds, 256x256 pixels, takes 270,376 bytes as a 32-bit bitmap with
// its mask and less as PNG. All images together within the bound on a
// program image's resources, and the file no larger than its directory and
// that: it is read whole.
inline constexpr std::size_t kMaxIconImages = 64;
inline constexpr std::uint64_t kMaxIconImageBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxIconFileBytes = 6 + 16 * kMaxIconImages + kMaxResourceBytes;

// Reads an .ico file: 1 to 64 images, each a PNG or a DIB whose size is
// taken from its own header, within the bounds above. Raises KitError
// naming what is wrong.
std::vector<IconImage> ParseIconFile(std::span<const std::uint8_t> file);

// The strings of the version information, by their usual names
// (CompanyName, FileDescription, FileVersion, LegalCopyright, ProductName,
// ProductVersion), in UTF-8.
using VersionStrings = std::map<std::string, std::string>;

// What the manifest asks for; absent parts leave the stub's own.
struct Identity {
  std::optional<std::vector<IconImage>> icon;
  std::optional<VersionStrings> strings;  // given strings; the others are kept from the stub
  std::uint16_t major = 0, minor = 0, build = 0;  // file and product version, with 0 as the fourth part
};

// A VS_VERSION_INFO block: the fixed part with the version major.minor.build.0
// and one string table (U.S. English, Unicode) holding `strings`.
std::vector<std::uint8_t> MakeVersionInfo(const VersionStrings& strings, std::uint16_t major, std::uint16_t minor,
                                          std::uint16_t build);

// The version information read back.
struct VersionInfo {
  std::uint16_t fileVersion[4] = {};
  std::uint16_t productVersion[4] = {};
  VersionStrings strings;
};

// Reads a VS_VERSION_INFO block. Raises KitError when it is damaged.
VersionInfo ParseVersionInfo(std::span<const std::uint8_t> block);

// `stub` with the icon and version information of `identity` in its
// resources; the other resources (the application manifest) stay as they
// are. Raises KitError ("stub: ..." is the caller's prefix).
std::vector<std::uint8_t> StampIdentity(std::span<const std::uint8_t> stub, const Identity& identity);

// The identity found in a program image, for reports.
struct IdentityFacts {
  std::vector<std::string> iconSizes;     // "16x16 32-bit", of the first icon group
  std::optional<VersionInfo> version;
  ResourceSectionFacts section;
  std::uint32_t storedChecksum = 0, computedChecksum = 0;
};

// Reads the icon sizes and version information of a program image (its
// first icon group and version resource). Raises KitError.
IdentityFacts ReadIdentity(std::span<const std::uint8_t> image);

}  // namespace setupkit
