// A program image's resources: reading the resource tree of a PE file
// (32-bit or 64-bit), writing a new resource section for it, and the PE
// checksum. The builder uses it to give a setup stub the product's icon and
// version information; every size and offset of the input is checked.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace setupkit {

// Bounds on what the resource reader and writer take, so that no image,
// however its tree is made, costs more than a moment and a few times these
// bytes of memory. A tree of kMaxResources resources needs at most three
// directory entries for each.
inline constexpr std::size_t kMaxResources = 10000;
inline constexpr std::size_t kMaxResourceEntries = 3 * kMaxResources;  // entries visited, all levels
// The resources' data and names together, as read (every leaf counted with
// its names, every name read counted) and as written.
inline constexpr std::uint64_t kMaxResourceBytes = std::uint64_t{16} << 20;

// Well-known resource types.
inline constexpr std::uint32_t kResourceIcon = 3;        // RT_ICON
inline constexpr std::uint32_t kResourceGroupIcon = 14;  // RT_GROUP_ICON
inline constexpr std::uint32_t kResourceVersion = 16;    // RT_VERSION
inline constexpr std::uint32_t kResourceManifest = 24;   // RT_MANIFEST

// A resource type or name: a number, or a text when `text` is not empty.
struct ResourceId {
  std::uint32_t number = 0;
  std::u16string text;
  friend bool operator==(const ResourceId&, const ResourceId&) = default;
};

// One resource: where it sits in the tree and its bytes.
struct Resource {
  ResourceId type;
  ResourceId name;
  std::uint16_t language = 0;
  std::uint32_t codePage = 0;
  std::vector<std::uint8_t> data;
};

// Every resource of `image`, in the tree's order; empty when it has none.
// Raises KitError when `image` is no PE image, its headers and section
// table contradict each other (headers running past SizeOfHeaders, section
// data overlapping the headers or each other), its tree is damaged, or the
// tree goes beyond the bounds above.
std::vector<Resource> ReadResources(std::span<const std::uint8_t> image);

// The resource section's bytes for `resources` placed at `sectionRva`: the
// directory tree (names before numbers, each in ascending order), its texts,
// the data entries and the data, each 8-byte aligned. No time stamps.
// Raises KitError when `resources` go beyond the bounds above.
std::vector<std::uint8_t> WriteResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva);

// Where the resources of an image sit, for reports.
struct ResourceSectionFacts {
  std::uint32_t rva = 0, size = 0;         // the resource data directory
  std::uint32_t rawSize = 0;               // the holding section's size in the file
  std::uint64_t imageSize = 0;             // the whole input's size in bytes
};

// Facts about the resource section of `image`. Raises KitError.
ResourceSectionFacts ResourceFacts(std::span<const std::uint8_t> image);

// `image` with its resources replaced by `resources`: the new section goes
// in place of the old one when it fits there, grows the old one when that
// is the image's last section, or else becomes a new last section (the old
// one is renamed and stays unused). Sizes, SizeOfImage and the resource
// data directory follow; the checksum is set anew. The image must end with
// its last section or with the COFF symbol and string tables that follow it
// (moved along); nothing else appended, no signature; the result must stay
// below 2 GiB in the file and in memory. Raises KitError.
std::vector<std::uint8_t> ReplaceResources(std::span<const std::uint8_t> image,
                                           const std::vector<Resource>& resources);

// The PE checksum of `file` as Windows computes it (the checksum field
// counted as zero, the file's length added). Raises KitError as
// PeChecksumField does.
std::uint32_t PeChecksum(std::span<const std::uint8_t> file);

// Whether `image` starts with PE headers: "MZ", and "PE\0\0" where the
// DOS header points. Says nothing of whether they are sound.
bool HasPeHeaders(std::span<const std::uint8_t> image);

// Where the checksum field of the PE image `image` lies: only the optional
// header's start is read. Raises KitError when `image` is no PE image or
// its optional header cannot hold the field.
std::size_t PeChecksumField(std::span<const std::uint8_t> image);

// The PE checksum of a file written a piece at a time: give every piece in
// order to Add, then take Value. The checksum field counts as zero.
class PeChecksumSum {
 public:
  explicit PeChecksumSum(std::size_t checksumField) : field_(checksumField) {}
  // Adds the next piece of the file.
  void Add(std::span<const std::uint8_t> piece);
  // The checksum of everything added so far.
  std::uint32_t Value() const;

 private:
  std::size_t field_;
  std::uint64_t at_ = 0;
  std::uint64_t sum_ = 0;
};

// Stores PeChecksum(file) in the file's checksum field. Raises KitError
// when `file` is no PE image.
void SetPeChecksum(std::span<std::uint8_t> file);

// The checksum stored in the file's header. Raises KitError.
std::uint32_t StoredPeChecksum(std::span<const std::uint8_t> file);

}  // namespace setupkit
