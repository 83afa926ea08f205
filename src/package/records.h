// The package's records: the 356-byte header block, the 264-byte file table
// entry and the 1292-byte setup record, each field at its stored offset.
// Defined once here and used by the setup and the builder alike.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace setup::package {

static_assert(std::endian::native == std::endian::little, "the package format is little-endian");

#pragma pack(push, 1)

// A short text: one length byte and up to Capacity single-byte characters in
// the Windows ANSI code page. Bytes behind the text are never read.
template <std::size_t Capacity>
struct ShortText {
  std::uint8_t length;
  char text[Capacity];

  static constexpr std::size_t kCapacity = Capacity;
  // The stored bytes, cut to the capacity should the length byte exceed it.
  std::string_view bytes() const {
    return {text, length <= Capacity ? length : Capacity};
  }
  // True when the length byte is within the capacity.
  bool valid() const { return length <= Capacity; }
  // Stores `value` (bytes in the Windows ANSI code page); raises
  // std::length_error when it is longer than the capacity.
  void assign(std::string_view value) {
    if (value.size() > Capacity) throw std::length_error("text longer than its field");
    length = static_cast<std::uint8_t>(value.size());
    std::memcpy(text, value.data(), value.size());
  }
};

// The header block, the last 356 bytes of the decompressed header data.
struct PackageHeader {
  std::int32_t PackMode;            // 1: files are bzip2 streams; otherwise stored
  std::uint8_t reserved4[4];
  std::int32_t EntryCount;          // records in each table, 1..100
  std::uint32_t Flags;              // bit value 2: administrator test wanted
  std::int32_t reserved16;
  std::uint16_t reserved20;
  std::uint16_t VersionMajor;       // 0: no version shown
  std::uint16_t VersionMinor;
  std::uint16_t VersionBuild;
  ShortText<16> OptionsCaption;
  ShortText<16> OptionsHeading;
  ShortText<32> DoneText;
  ShortText<32> FailText;
  ShortText<32> UpdateDoneText;
  ShortText<32> UpdateFailText;
  ShortText<49> Title;
  std::int32_t FileTableOffset;     // stored position of the file table
  std::uint8_t reserved248[4];
  std::int32_t SetupTableOffset;    // stored position of the setup-item table
  std::int32_t SetupTableSize;      // bytes of the setup-item table
  std::int32_t PictureOffset;       // stored position of the welcome picture
  std::int32_t PictureSize;         // bytes of the welcome picture
  std::uint8_t reserved268[88];
};

// One packed file.
struct TFilesEntry {
  ShortText<255> Name;              // plain file name as unpacked
  std::int32_t Offset;              // absolute offset of the data in the setup file
  std::int32_t Size;                // bytes of data in the setup file
};

// One setup item.
struct SetupRecord {
  ShortText<255> FileName;          // only the part after the last '\' or ':' is used
  std::uint8_t reserved256[256];
  ShortText<255> Parameters;        // arguments (kinds 1, 2) or target folder (kinds 3, 4)
  std::uint32_t Kind;               // a SetupItemKind; any other value does nothing
  std::uint8_t Optional;
  std::uint8_t AbortOnFailure;
  std::uint8_t reserved774[256];
  std::uint8_t DefaultChecked;
  ShortText<255> Caption;
  std::uint8_t alignment;
  std::uint32_t Order;              // run order, lower first
};

#pragma pack(pop)

static_assert(sizeof(PackageHeader) == 356);
static_assert(offsetof(PackageHeader, EntryCount) == 8);
static_assert(offsetof(PackageHeader, Flags) == 12);
static_assert(offsetof(PackageHeader, VersionMajor) == 22);
static_assert(offsetof(PackageHeader, OptionsCaption) == 28);
static_assert(offsetof(PackageHeader, OptionsHeading) == 45);
static_assert(offsetof(PackageHeader, DoneText) == 62);
static_assert(offsetof(PackageHeader, FailText) == 95);
static_assert(offsetof(PackageHeader, UpdateDoneText) == 128);
static_assert(offsetof(PackageHeader, UpdateFailText) == 161);
static_assert(offsetof(PackageHeader, Title) == 194);
static_assert(offsetof(PackageHeader, FileTableOffset) == 244);
static_assert(offsetof(PackageHeader, SetupTableOffset) == 252);
static_assert(offsetof(PackageHeader, SetupTableSize) == 256);
static_assert(offsetof(PackageHeader, PictureOffset) == 260);
static_assert(offsetof(PackageHeader, PictureSize) == 264);
static_assert(sizeof(TFilesEntry) == 264);
static_assert(offsetof(TFilesEntry, Offset) == 256);
static_assert(offsetof(TFilesEntry, Size) == 260);
static_assert(sizeof(SetupRecord) == 1292);
static_assert(offsetof(SetupRecord, Parameters) == 512);
static_assert(offsetof(SetupRecord, Kind) == 768);
static_assert(offsetof(SetupRecord, Optional) == 772);
static_assert(offsetof(SetupRecord, AbortOnFailure) == 773);
static_assert(offsetof(SetupRecord, DefaultChecked) == 1030);
static_assert(offsetof(SetupRecord, Caption) == 1031);
static_assert(offsetof(SetupRecord, Order) == 1288);

// What a setup item does with its file (SetupRecord::Kind); any other value
// does nothing. package/item_kinds.h holds each kind's facts.
enum SetupItemKind : std::uint32_t {
  kKindNone = 0,
  kKindRun = 1,        // start it as a program
  kKindMsi = 2,        // install it with Windows Installer
  kKindCopy = 3,       // copy it into the target folder, replacing a file of the same name
  kKindCopyKeep = 4,   // copy it into the target folder, keeping an existing file
};

// Format limits.
inline constexpr int kMaxEntries = 100;
inline constexpr std::uint32_t kAdminCheckFlag = 2;   // PackageHeader::Flags bit value
inline constexpr std::int32_t kPackModeBzip2 = 1;

}  // namespace setup::package
