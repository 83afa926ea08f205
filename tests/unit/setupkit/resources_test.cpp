// setupkit's resource writer: a stub's icon and version information
// replaced, the manifest kept, the section placed in place, grown or added,
// sizes and the PE checksum right; damaged icon files and stubs, lying
// headers and trees beyond the reader's bounds refused; a built setup
// file's identity and PE checksum shown by inspect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/commands/inspect.h"
#include "kit/core/kit_error.h"
#include "kit/identity/identity.h"
#include "kit/identity/pe_resources.h"
#include "kit/manifest/manifest.h"
#include "kit/pack/builder.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteText;

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

const std::vector<std::uint8_t> kManifestXml = [] {
  const std::string xml = "<?xml version=\"1.0\"?><assembly manifestVersion=\"1.0\"/>";
  return std::vector<std::uint8_t>(xml.begin(), xml.end());
}();

// How the little stub is laid out.
struct StubShape {
  bool pe32plus = false;
  bool relocAfter = false;           // a section behind the resources
  std::uint32_t resourceRaw = 0x200; // file size of the resource section (at least the tree's)
  std::uint32_t resourceRva = 0x2000;
  std::vector<std::uint8_t> tree;    // the resource section's bytes; empty: the manifest alone
};

constexpr std::size_t kPe = 0x80;
constexpr std::size_t kOptional = kPe + 24;

std::size_t DirectoryOffset(bool pe32plus, int index) { return kOptional + (pe32plus ? 112 : 96) + 8 * index; }

// A small PE image: headers, .text, .rsrc holding the manifest, and
// optionally .reloc behind it; what a linker leaves, without code.
std::vector<std::uint8_t> MakeStub(const StubShape& shape) {
  const std::uint32_t optionalSize = shape.pe32plus ? 240 : 224;
  const std::vector<Resource> resources = {{{kResourceManifest, {}}, {1, {}}, 0x0409, 0, kManifestXml}};
  std::vector<std::uint8_t> rsrc = shape.tree.empty() ? WriteResourceSection(resources, shape.resourceRva) : shape.tree;
  const std::uint32_t resourceSize = static_cast<std::uint32_t>(rsrc.size());
  const std::uint32_t resourceRaw = std::max(shape.resourceRaw, (resourceSize + 0x1FFu) & ~0x1FFu);
  rsrc.resize(resourceRaw, 0);
  std::vector<std::uint8_t> image(0x400, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, kPe);
  std::memcpy(&image[kPe], "PE\0\0", 4);
  Put16(image, kPe + 4, shape.pe32plus ? 0x8664 : 0x14C);
  const int sections = shape.relocAfter ? 3 : 2;
  Put16(image, kPe + 6, sections);
  Put16(image, kPe + 20, optionalSize);
  Put16(image, kPe + 22, 0x102);
  Put16(image, kOptional, shape.pe32plus ? 0x20B : 0x10B);
  Put32(image, kOptional + 32, 0x1000);
  Put32(image, kOptional + 36, 0x200);
  Put32(image, kOptional + 60, 0x400);
  Put32(image, kOptional + (shape.pe32plus ? 108 : 92), 16);
  Put32(image, DirectoryOffset(shape.pe32plus, 2), shape.resourceRva);
  Put32(image, DirectoryOffset(shape.pe32plus, 2) + 4, resourceSize);
  const std::size_t table = kOptional + optionalSize;
  auto section = [&](int i, const char* name, std::uint32_t virtualSize, std::uint32_t rva, std::uint32_t raw,
                     std::uint32_t offset) {
    const std::size_t h = table + 40 * i;
    std::memcpy(&image[h], name, std::strlen(name));
    Put32(image, h + 8, virtualSize);
    Put32(image, h + 12, rva);
    Put32(image, h + 16, raw);
    Put32(image, h + 20, offset);
    Put32(image, h + 36, 0x40000040);
  };
  section(0, ".text", 0x180, 0x1000, 0x200, 0x400);
  image.resize(0x600);
  for (std::size_t i = 0x400; i < 0x580; ++i) image[i] = static_cast<std::uint8_t>(i * 13);
  section(1, ".rsrc", resourceSize, shape.resourceRva, resourceRaw, 0x600);
  image.insert(image.end(), rsrc.begin(), rsrc.end());
  std::uint32_t end = shape.resourceRva + ((resourceRaw + 0xFFF) & ~0xFFFu);
  if (shape.relocAfter) {
    section(2, ".reloc", 0x10, end, 0x200, static_cast<std::uint32_t>(image.size()));
    image.resize(image.size() + 0x200, 0xAB);
    end += 0x1000;
  }
  Put32(image, kOptional + 56, end);
  return image;
}

// A DIB icon image of `size` pixels (header, colours, mask).
std::vector<std::uint8_t> DibImage(std::uint32_t size) {
  std::vector<std::uint8_t> d(40 + size * size * 4 + size * ((size + 31) / 32 * 4), 0x5A);
  Put32(d, 0, 40);
  Put32(d, 4, size);
  Put32(d, 8, size * 2);
  Put16(d, 12, 1);
  Put16(d, 14, 32);
  return d;
}

// A PNG icon image's first bytes, enough for its size.
std::vector<std::uint8_t> PngImage(std::uint32_t size) {
  std::vector<std::uint8_t> d = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<std::uint8_t>(size >> shift));
  for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<std::uint8_t>(size >> shift));
  d.insert(d.end(), {8, 6, 0, 0, 0, 1, 2, 3, 4});
  d.resize(d.size() + 3000, 0x11);
  return d;
}

std::vector<std::uint8_t> IconFile(const std::vector<std::vector<std::uint8_t>>& images) {
  std::vector<std::uint8_t> file(6 + 16 * images.size(), 0);
  Put16(file, 2, 1);
  Put16(file, 4, static_cast<std::uint32_t>(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    Put16(file, 6 + 16 * i + 4, 1);
    Put16(file, 6 + 16 * i + 6, 32);
    Put32(file, 6 + 16 * i + 8, static_cast<std::uint32_t>(images[i].size()));
    Put32(file, 6 + 16 * i + 12, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), images[i].begin(), images[i].end());
  }
  return file;
}

std::vector<std::uint8_t> FourSizes() {
  return IconFile({DibImage(16), DibImage(32), DibImage(48), PngImage(256)});
}

Identity FullIdentity() {
  Identity id;
  id.icon = ParseIconFile(FourSizes());
  id.strings = VersionStrings{{"CompanyName", "Veltrane Ltd"}, {"ProductName", "Quorvix"},
                              {"FileDescription", "Quorvix 3 – Setup"}, {"LegalCopyright", "© 2026 Veltrane"}};
  id.major = 3;
  id.minor = 14;
  id.build = 159;
  return id;
}

std::vector<Resource> OfType(const std::vector<Resource>& all, std::uint32_t type) {
  std::vector<Resource> found;
  for (const Resource& r : all) {
    if (r.type.text.empty() && r.type.number == type) found.push_back(r);
  }
  return found;
}

// Resource trees written by hand, shaped as the writer never makes them.

// A root of `n` entries all leading to one directory of `n` entries, all
// leading to one empty directory: n + n*n entries to visit in 16 n bytes.
// With `named`, every entry carries the same name of 65535 characters.
std::vector<std::uint8_t> FanOut(std::uint32_t n, bool named) {
  const std::uint32_t second = 16 + 8 * n, empty = second + 16 + 8 * n, name = empty + 16;
  std::vector<std::uint8_t> tree(name + (named ? 2 + 2 * 65535 : 0), 0);
  for (const std::uint32_t dir : {0u, second}) {
    Put16(tree, dir + (named ? 12 : 14), n);
    for (std::uint32_t i = 0; i < n; ++i) {
      Put32(tree, dir + 16 + 8 * i, named ? 0x80000000u | name : i + 1);
      Put32(tree, dir + 20 + 8 * i, 0x80000000u | (dir == 0 ? second : empty));
    }
  }
  if (named) {
    Put16(tree, name, 65535);
    for (std::uint32_t i = 0; i < 65535; ++i) Put16(tree, name + 2 + 2 * i, 'Q');
  }
  return tree;
}

// One type of `leaves` names, all leading to one language whose data is one
// blob of `blobSize` bytes, for a section at `rva`.
std::vector<std::uint8_t> SharedBlob(std::uint32_t leaves, std::uint32_t blobSize, std::uint32_t rva) {
  const std::uint32_t names = 24, languages = names + 16 + 8 * leaves, data = languages + 24, blob = data + 16;
  std::vector<std::uint8_t> tree(blob + blobSize, 0x5A);
  std::fill(tree.begin(), tree.begin() + blob, 0);
  Put16(tree, 14, 1);
  Put32(tree, 16, kResourceIcon);
  Put32(tree, 20, 0x80000000u | names);
  Put16(tree, names + 14, leaves);
  for (std::uint32_t i = 0; i < leaves; ++i) {
    Put32(tree, names + 16 + 8 * i, i + 1);
    Put32(tree, names + 20 + 8 * i, 0x80000000u | languages);
  }
  Put16(tree, languages + 14, 1);
  Put32(tree, languages + 16, 0x0409);
  Put32(tree, languages + 20, data);
  Put32(tree, data, rva + blob);
  Put32(tree, data + 4, blobSize);
  return tree;
}

// The stub that once made the writer write outside its buffer: its one
// section claims the raw bytes [0, 0x100) and holds the resource tree (an
// empty root), a COFF symbol table at 0x100 makes the rest of the file a
// string table, and the headers lie behind all that, at 0x10000: beyond
// the first 0x100 bytes, which are all the writer kept of the image.
std::vector<std::uint8_t> LyingStub(std::uint32_t sizeOfHeaders) {
  constexpr std::size_t pe = 0x10000, optional = pe + 24, table = optional + 224;
  std::vector<std::uint8_t> image(0x10400, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, pe);
  std::memcpy(&image[pe], "PE\0\0", 4);
  Put16(image, pe + 4, 0x14C);
  Put16(image, pe + 6, 1);
  Put32(image, pe + 12, 0x100);  // the symbol table, no symbols
  Put16(image, pe + 20, 224);
  Put16(image, optional, 0x10B);
  Put32(image, optional + 32, 0x1000);
  Put32(image, optional + 36, 0x200);
  Put32(image, optional + 56, 0x2000);
  Put32(image, optional + 60, sizeOfHeaders);
  Put32(image, optional + 92, 16);
  Put32(image, optional + 96 + 16, 0x1000);
  Put32(image, optional + 96 + 20, 0x10);
  std::memcpy(&image[table], ".rsrc", 5);
  Put32(image, table + 8, 0x100);
  Put32(image, table + 12, 0x1000);
  Put32(image, table + 16, 0x100);
  Put32(image, table + 20, 0);
  Put32(image, 0x100, static_cast<std::uint32_t>(image.size() - 0x100));  // the string table's length
  return image;
}

// Every placement: in place, grown as the last section, or a new section
// behind another one; each image read back whole and consistent.
TEST(SetupkitResources, StampedStubsReadBackWhole) {
  struct Case {
    const char* name;
    StubShape shape;
    bool stampIcon;
    std::uint32_t sectionCount, resourceRva;
  };
  const Case cases[] = {
      {"version only, fits in place", {.resourceRaw = 0x1000}, false, 2, 0x2000},
      {"version only, fits in place behind .reloc", {.relocAfter = true, .resourceRaw = 0x1000}, false, 3, 0x2000},
      {"icon, the last section grows", {}, true, 2, 0x2000},
      {"icon, a new section behind .reloc", {.relocAfter = true}, true, 4, 0x4000},
      {"icon, 64-bit, a new section", {.pe32plus = true, .relocAfter = true}, true, 4, 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> stub = MakeStub(c.shape);
    Identity id = FullIdentity();
    if (!c.stampIcon) id.icon.reset();
    const std::vector<std::uint8_t> out = StampIdentity(stub, id);

    EXPECT_EQ(Get32(out, kPe + 6) & 0xFFFF, c.sectionCount);
    EXPECT_EQ(Get32(out, DirectoryOffset(c.shape.pe32plus, 2)), c.resourceRva);
    EXPECT_EQ(out.size() % 0x200, 0u);
    EXPECT_EQ(StoredPeChecksum(out), PeChecksum(out));
    EXPECT_NE(StoredPeChecksum(out), 0u);
    // SizeOfImage covers the last section, in whole pages.
    const std::uint32_t sizeOfImage = Get32(out, kOptional + 56);
    EXPECT_EQ(sizeOfImage % 0x1000, 0u);
    EXPECT_GE(sizeOfImage, c.resourceRva + Get32(out, DirectoryOffset(c.shape.pe32plus, 2) + 4));
    // The code and the section behind the resources are untouched.
    EXPECT_TRUE(std::equal(stub.begin() + 0x400, stub.begin() + 0x600, out.begin() + 0x400));

    const std::vector<Resource> read = ReadResources(out);
    const auto manifests = OfType(read, kResourceManifest);
    ASSERT_EQ(manifests.size(), 1u);
    EXPECT_EQ(manifests[0].data, kManifestXml);
    EXPECT_EQ(OfType(read, kResourceIcon).size(), c.stampIcon ? 4u : 0u);

    const IdentityFacts facts = ReadIdentity(out);
    if (c.stampIcon) {
      EXPECT_EQ(facts.iconSizes,
                (std::vector<std::string>{"16x16 32-bit", "32x32 32-bit", "48x48 32-bit", "256x256 32-bit"}));
      EXPECT_EQ(OfType(read, kResourceIcon)[3].data, PngImage(256));
    }
    ASSERT_TRUE(facts.version);
    EXPECT_EQ(facts.version->fileVersion[0], 3);
    EXPECT_EQ(facts.version->fileVersion[1], 14);
    EXPECT_EQ(facts.version->fileVersion[2], 159);
    EXPECT_EQ(facts.version->productVersion[2], 159);
    EXPECT_EQ(facts.version->strings.at("FileDescription"), "Quorvix 3 – Setup");
    EXPECT_EQ(facts.version->strings.at("LegalCopyright"), "© 2026 Veltrane");
    EXPECT_EQ(facts.version->strings.at("FileVersion"), "3.14.159");
    EXPECT_EQ(facts.version->strings.at("ProductVersion"), "3.14.159");

    // Stamping the stamped image again changes nothing more.
    EXPECT_EQ(StampIdentity(out, id), out) << "a second stamp with the same identity is the same image";
  }
}

// A stub whose one section is empty, at RVA 0, and without resources: the
// new resource section goes behind the headers, which are mapped at RVA 0,
// and a second stamp finds it there and changes nothing.
TEST(SetupkitResources, NewSectionGoesBehindTheHeaders) {
  std::vector<std::uint8_t> stub = MakeStub({});
  stub.resize(0x400);
  Put16(stub, kPe + 6, 1);
  std::fill(stub.begin() + kOptional + 224, stub.begin() + kOptional + 224 + 80, 0);
  Put32(stub, DirectoryOffset(false, 2), 0);
  Put32(stub, DirectoryOffset(false, 2) + 4, 0);
  const std::vector<std::uint8_t> out = StampIdentity(stub, FullIdentity());
  EXPECT_EQ(Get32(out, DirectoryOffset(false, 2)), 0x1000u);
  EXPECT_EQ(StampIdentity(out, FullIdentity()), out);
}

// Of resources with the same type, name and language the last is written,
// and the section is as long as without the others.
TEST(SetupkitResources, DuplicateResourcesLeaveNoGap) {
  const Resource first{{kResourceIcon, {}}, {1, {}}, 0x0409, 0, std::vector<std::uint8_t>(300, 1)};
  const Resource last{{kResourceIcon, {}}, {1, {}}, 0x0409, 0, std::vector<std::uint8_t>(54, 2)};
  EXPECT_EQ(WriteResourceSection({first, last}, 0x2000), WriteResourceSection({last}, 0x2000));
}

// Given strings replace the stub's own; the others stay.
TEST(SetupkitResources, VersionStringsMergeWithTheStubsOwn) {
  Identity first;
  first.strings = VersionStrings{{"CompanyName", "Veltrane"}, {"InternalName", "setup"}};
  const std::vector<std::uint8_t> stub = StampIdentity(MakeStub({}), first);
  Identity second;
  second.strings = VersionStrings{{"CompanyName", "Other Maker"}};
  second.major = 1;
  const IdentityFacts facts = ReadIdentity(StampIdentity(stub, second));
  ASSERT_TRUE(facts.version);
  EXPECT_EQ(facts.version->strings.at("CompanyName"), "Other Maker");
  EXPECT_EQ(facts.version->strings.at("InternalName"), "setup");
  EXPECT_EQ(facts.version->strings.at("FileVersion"), "1.0.0");
}

// The PE checksum: the field itself does not count, the length does.
TEST(SetupkitResources, PeChecksumIgnoresItsOwnField) {
  std::vector<std::uint8_t> image = MakeStub({});
  const std::uint32_t sum = PeChecksum(image);
  Put32(image, kOptional + 64, 0xDEADBEEF);
  EXPECT_EQ(PeChecksum(image), sum);
  image[0x500] ^= 0x01;
  EXPECT_NE(PeChecksum(image), sum);
  image.push_back(0);
  SetPeChecksum(image);
  EXPECT_EQ(StoredPeChecksum(image), PeChecksum(image));
}

TEST(SetupkitResources, RefusesDamagedIconFiles) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* message;
  };
  std::vector<std::uint8_t> beyond = FourSizes();
  Put32(beyond, 6 + 16 * 3 + 8, 1u << 30);
  std::vector<std::uint8_t> bigger = IconFile({DibImage(16)});
  Put32(bigger, 22 + 4, 300);
  std::vector<std::uint8_t> manyImages(6, 0);
  Put16(manyImages, 2, 1);
  Put16(manyImages, 4, 65);
  // 64 entries all naming the same bytes, an image of `size` bytes.
  auto sharedImage = [](std::uint32_t size) {
    std::vector<std::uint8_t> file = IconFile({DibImage(16)});
    Put16(file, 4, 64);
    file.insert(file.begin() + 22, 63 * 16, 0);
    for (std::size_t i = 0; i < 64; ++i) {
      if (i > 0) std::memcpy(&file[6 + 16 * i], &file[6], 8);
      Put32(file, 6 + 16 * i + 8, size);
      Put32(file, 6 + 16 * i + 12, 6 + 16 * 64);
    }
    file.resize(6 + 16 * 64 + size, 0x5A);
    return file;
  };
  const Case cases[] = {
      {"a bitmap file", {'B', 'M', 0, 0, 0, 0, 0, 0}, "not an icon file"},
      {"no images", {0, 0, 1, 0, 0, 0}, "holds 0 images"},
      {"too many images", manyImages, "holds 65 images"},
      {"directory cut off", {0, 0, 1, 0, 2, 0, 0, 0}, "cut off"},
      {"image beyond the end", beyond, "image 4 lies beyond"},
      {"neither PNG nor bitmap", IconFile({std::vector<std::uint8_t>(64, 7)}), "neither PNG nor a bitmap"},
      {"too wide", bigger, "image 1 is 300x16"},
      {"a 4 MB image, named 64 times", sharedImage(4 << 20), "image 1 is 4194304 bytes (at most 1048576)"},
      {"a 1 MiB image, named 64 times", sharedImage(1 << 20), "the images hold more than 16777216 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseIconFile(c.file);
      ADD_FAILURE() << "accepted";
    } catch (const KitError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(SetupkitResources, RefusesStubsItCannotRewrite) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> stub;
    const char* message;
  };
  std::vector<std::uint8_t> appended = MakeStub({});
  appended.resize(appended.size() + 100, 1);
  std::vector<std::uint8_t> signedStub = MakeStub({});
  Put32(signedStub, DirectoryOffset(false, 4), static_cast<std::uint32_t>(signedStub.size()));
  Put32(signedStub, DirectoryOffset(false, 4) + 4, 8);
  std::vector<std::uint8_t> loop = MakeStub({});
  Put32(loop, 0x600 + 16 + 4, 0x80000000u);  // the type entry points back at the root
  std::vector<std::uint8_t> wild = MakeStub({});
  Put32(wild, 0x600 + 16, 0x8000FFF0u);       // a type name far outside the section
  std::vector<std::uint8_t> cut = MakeStub({});
  cut.resize(0x500);
  const Case cases[] = {
      {"no program", std::vector<std::uint8_t>(4096, 'M'), "not a Windows program image"},
      {"data behind the last section", appended, "carries data behind its last section (100 bytes)"},
      {"signed", signedStub, "signed"},
      {"a tree that loops", loop, "three levels"},
      {"a name outside the section", wild, "cut off"},
      {"cut off", cut, "beyond the file's end"},
      {"resources that would end beyond 2 GiB", MakeStub({.resourceRva = 0x7FFFE000}), "would grow too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      StampIdentity(c.stub, FullIdentity());
      ADD_FAILURE() << "accepted";
    } catch (const KitError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Headers and section table that contradict each other: refused before
// anything is written, whatever the stub is stamped with.
TEST(SetupkitResources, RefusesStubsWhoseHeadersLie) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> stub;
    const char* message;
  };
  std::vector<std::uint8_t> shortHeaders = MakeStub({});
  Put32(shortHeaders, kOptional + 60, 0x100);
  std::vector<std::uint8_t> longHeaders = MakeStub({});
  Put32(longHeaders, kOptional + 60, 0x600);
  std::vector<std::uint8_t> overlapping = MakeStub({.relocAfter = true});
  Put32(overlapping, kOptional + 224 + 2 * 40 + 20, 0x700);  // .reloc's raw data inside .rsrc's
  std::vector<std::uint8_t> atRvaZero = MakeStub({});
  Put32(atRvaZero, kOptional + 224 + 12, 0);  // .text mapped over the headers
  const Case cases[] = {
      {"the lying stub", LyingStub(0x100), "the headers run past SizeOfHeaders"},
      {"a section at RVA 0", atRvaZero, "section 1 lies over the headers in memory"},
      {"the lying stub, SizeOfHeaders covering its headers", LyingStub(0x10200), "section 1's data overlaps the headers"},
      {"the section table past SizeOfHeaders", shortHeaders, "the headers run past SizeOfHeaders"},
      {"SizeOfHeaders past the first section's data", longHeaders, "section 1's data overlaps the headers"},
      {"two sections sharing raw bytes", overlapping, "sections 2 and 3 overlap in the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool withIcon : {true, false}) {
      Identity id = FullIdentity();
      if (!withIcon) id.icon.reset();
      try {
        StampIdentity(c.stub, id);
        ADD_FAILURE() << "accepted";
      } catch (const KitError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
  }
}

// Trees that cost far more to read than their size: refused after a bounded
// amount of work and memory, by the reader and so by the writer.
TEST(SetupkitResources, RefusesTreesBeyondTheBounds) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> tree;
    const char* message;
  };
  const Case cases[] = {
      {"300x300 fan-out of empty directories", FanOut(300, false), "more than 30000 entries"},
      {"the same fan-out, every entry named with 65535 characters", FanOut(300, true),
       "names and data exceed 16777216 bytes"},
      {"10000 leaves sharing one 100 KB blob", SharedBlob(10000, 100000, 0x2000), "names and data exceed 16777216 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> stub = MakeStub({.tree = c.tree});
    for (const bool stamp : {false, true}) {
      try {
        if (stamp) {
          StampIdentity(stub, FullIdentity());
        } else {
          ReadResources(stub);
        }
        ADD_FAILURE() << "accepted";
      } catch (const KitError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
  }
  // Within the bounds the same shapes read as they are.
  EXPECT_EQ(ReadResources(MakeStub({.tree = SharedBlob(100, 1000, 0x2000)})).size(), 100u);
}

// The PE checksum line of an inspect report.
std::string PeChecksumLine(const std::string& text) {
  const std::size_t at = text.find("PE checksum");
  return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

// The build: the manifest's icon and version information in the setup file,
// the package still read back, the PE checksum over the whole file in every
// build, the output reproducible; without the keys the stub stays byte for
// byte but for its checksum.
TEST(SetupkitResources, BuildStampsTheSetupFileAndInspectShowsIt) {
  TempFolder dir;
  std::vector<std::uint8_t> stubImage = MakeStub({.relocAfter = true});
  SetPeChecksum(stubImage);  // right for the stub alone, wrong for any setup file
  WriteBytes(dir / "stub.exe", stubImage);
  WriteBytes(dir / "quorvix.ico", FourSizes());
  WriteBytes(dir / "tool.exe", testing::FakeProgram("a tool"));
  const std::string items = "[[item]]\nsource = \"tool.exe\"\nkind = \"run\"\n";
  WriteText(dir / "plain.toml", "[package]\nversion = \"3.14.159\"\n" + items);
  WriteText(dir / "stamped.toml", R"([package]
version = "3.14.159"
icon = "quorvix.ico"
[package.version_info]
company = "Veltrane"
product = "Quorvix"
description = "Quorvix – Setup"
copyright = "© Veltrane"
)" + items);
  BuildFromManifest(dir / "plain.toml", dir / "stub.exe", dir / "plain.exe");
  BuildFromManifest(dir / "stamped.toml", dir / "stub.exe", dir / "stamped.exe");
  BuildFromManifest(dir / "stamped.toml", dir / "stub.exe", dir / "again.exe");

  const std::vector<std::uint8_t> stub = ReadBytes(dir / "stub.exe");
  const std::vector<std::uint8_t> plain = ReadBytes(dir / "plain.exe");
  const std::size_t field = kOptional + 64;
  EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + field, plain.begin()));
  EXPECT_TRUE(std::equal(stub.begin() + field + 4, stub.end(), plain.begin() + field + 4));
  const std::vector<std::uint8_t> stamped = ReadBytes(dir / "stamped.exe");
  EXPECT_EQ(stamped, ReadBytes(dir / "again.exe"));
  for (const std::vector<std::uint8_t>* file : {&plain, &stamped}) {
    SCOPED_TRACE(file == &plain ? "without icon and version" : "stamped");
    EXPECT_EQ(StoredPeChecksum(*file), PeChecksum(*file));
    const InspectReport report = InspectSetupFile(*file);
    ASSERT_TRUE(report.identity) << report.identityProblem;
    const std::string line = PeChecksumLine(FormatInspectText(report));
    EXPECT_NE(line.find("(matches)"), std::string::npos) << line;
  }

  const InspectReport report = InspectSetupFile(stamped);
  ASSERT_TRUE(report.loadProblem.empty()) << report.loadProblem;
  EXPECT_TRUE(report.trailer.checksumMatches());
  ASSERT_TRUE(report.identity) << report.identityProblem;
  const std::string text = FormatInspectText(report);
  for (const char* shown : {"Icon              16x16 32-bit, 32x32 32-bit, 48x48 32-bit, 256x256 32-bit",
                            "FileVersion       3.14.159.0", "CompanyName      \"Veltrane\"",
                            "FileDescription  \"Quorvix – Setup\"", "LegalCopyright   \"© Veltrane\""}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
  const std::string json = FormatInspectJson(report);
  EXPECT_NE(json.find(R"("icon_sizes": ["16x16 32-bit", "32x32 32-bit", "48x48 32-bit", "256x256 32-bit"])"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("ProductName": "Quorvix")"), std::string::npos) << json;
}

// An icon file too large to be one is refused before it is read.
TEST(SetupkitResources, BuildRefusesAnIconFileTooLargeToRead) {
  TempFolder dir;
  WriteBytes(dir / "stub.exe", MakeStub({}));
  WriteText(dir / "tool.exe", "a tool");
  WriteBytes(dir / "huge.ico", FourSizes());
  std::filesystem::resize_file(dir / "huge.ico", std::uint64_t{64} << 20);  // sparse
  WriteText(dir / "m.toml", "[package]\nicon = \"huge.ico\"\n[[item]]\nsource = \"tool.exe\"\nkind = \"none\"\n");
  try {
    BuildFromManifest(dir / "m.toml", dir / "stub.exe", dir / "setup.exe");
    ADD_FAILURE() << "accepted";
  } catch (const KitError& e) {
    EXPECT_NE(std::string(e.what()).find("is 67108864 bytes; an icon file holds at most"), std::string::npos)
        << e.what();
  }
}

TEST(SetupkitResources, ManifestRefusesBadIdentityKeys) {
  TempFolder dir;
  WriteBytes(dir / "tool.exe", testing::FakeProgram("a tool"));
  const std::string items = "[[item]]\nsource = \"tool.exe\"\n";
  struct Case {
    const char* package;
    const char* message;
  };
  for (const Case& c : {Case{"icon = \"missing.ico\"", "package: icon \"missing.ico\" not found"},
                        Case{"icon = 3", "icon must be a text"},
                        Case{"version_info = \"x\"", "version_info must be a table"},
                        Case{"[package.version_info]\nmaker = \"x\"", "package.version_info: unknown key \"maker\""},
                        Case{"[package.version_info]\ncompany = \"a\\tb\"", "company holds a control character"}}) {
    SCOPED_TRACE(c.package);
    try {
      ParseManifest("[package]\n" + std::string(c.package) + "\n" + items, dir.path(), "m.toml");
      ADD_FAILURE() << "accepted";
    } catch (const KitError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace setupkit
