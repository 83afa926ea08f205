// The setup file's icon and version information (see identity.h).
#include "kit/identity/identity.h"

#include <algorithm>
#include <set>
#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"

namespace setupkit {
namespace {

constexpr std::uint16_t kEnglishUs = 0x0409;
constexpr std::uint16_t kUnicodeCodePage = 1200;
constexpr int kMaxVersionDepth = 4;

std::uint32_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 2 > b.size()) throw KitError(codes::kStubInvalid, "cut off");
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}

std::uint32_t Get32BigEndian(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) throw KitError(codes::kStubInvalid, "cut off");
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

void Add16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Add32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Add16(out, v & 0xFFFF);
  Add16(out, v >> 16);
}

void Pad4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) throw KitError(codes::kStubInvalid, "a text is not UTF-8");
    char32_t code = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// One node of a version block: header, key, value, children, each aligned
// to 4 bytes; wLength counts up to the end of its last child.
std::vector<std::uint8_t> VersionNode(std::u16string_view key, std::span<const std::uint8_t> value, bool text,
                                      const std::vector<std::vector<std::uint8_t>>& children) {
  std::vector<std::uint8_t> out(6, 0);
  for (const char16_t c : key) Add16(out, c);
  Add16(out, 0);
  Pad4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const auto& child : children) {
    Pad4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  const std::size_t valueLength = text ? value.size() / 2 : value.size();
  out[0] = static_cast<std::uint8_t>(out.size());
  out[1] = static_cast<std::uint8_t>(out.size() >> 8);
  out[2] = static_cast<std::uint8_t>(valueLength);
  out[3] = static_cast<std::uint8_t>(valueLength >> 8);
  out[4] = text || value.empty() ? 1 : 0;
  if (out.size() > 0xFFFF) throw KitError(codes::kStubInvalid, "the version information is too long");
  return out;
}

struct ParsedNode {
  std::u16string key;
  std::span<const std::uint8_t> value;
  std::uint32_t valueLength = 0;
  std::uint32_t type = 0;
  std::vector<ParsedNode> children;
};

ParsedNode ParseNode(std::span<const std::uint8_t> block, int depth) {
  if (depth > kMaxVersionDepth) throw KitError(codes::kStubInvalid, "the version information nests too deep");
  const std::uint32_t length = Get16(block, 0);
  if (length < 6 || length > block.size()) throw KitError(codes::kStubInvalid, "a version block's length is wrong");
  block = block.first(length);
  ParsedNode node;
  node.valueLength = Get16(block, 2);
  node.type = Get16(block, 4);
  std::size_t at = 6;
  for (;;) {
    const std::uint32_t c = Get16(block, at);
    at += 2;
    if (c == 0) break;
    node.key.push_back(static_cast<char16_t>(c));
  }
  at = (at + 3) & ~std::size_t{3};
  const std::size_t valueBytes = node.type == 1 ? 2 * std::size_t{node.valueLength} : node.valueLength;
  if (at + valueBytes > block.size()) {
    // Some writers count a text value's bytes, not its characters; keep what is there.
    if (at > block.size()) throw KitError(codes::kStubInvalid, "a version block's value is cut off");
    node.value = block.subspan(at);
    return node;
  }
  node.value = block.subspan(at, valueBytes);
  at = (at + valueBytes + 3) & ~std::size_t{3};
  while (at + 6 <= block.size()) {
    ParsedNode child = ParseNode(block.subspan(at), depth + 1);
    at = (at + Get16(block, at) + 3) & ~std::size_t{3};
    node.children.push_back(std::move(child));
  }
  return node;
}

std::u16string TextValue(std::span<const std::uint8_t> value) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(value[i] | value[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// Width and height from an icon image's own header.
void ReadImageSize(IconImage& image) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const std::span<const std::uint8_t> d = image.data;
  if (d.size() >= 24 && std::equal(kPng, kPng + 8, d.begin())) {
    image.width = Get32BigEndian(d, 16);
    image.height = Get32BigEndian(d, 20);
    image.bitCount = d.size() > 24 && d[25] == 6 ? 32 : 24;
    return;
  }
  if (d.size() >= 40 && Get32(d, 0) == 40) {
    image.width = Get32(d, 4);
    image.height = Get32(d, 8) / 2;  // colours and mask, one above the other
    image.bitCount = static_cast<std::uint16_t>(Get16(d, 14));
    return;
  }
  throw KitError(codes::kPictureInvalid, "an image is neither PNG nor a bitmap");
}

}  // namespace

std::vector<IconImage> ParseIconFile(std::span<const std::uint8_t> file) {
  try {
    if (file.size() > kMaxIconFileBytes) {
      throw KitError(codes::kPictureInvalid, "the file is " + std::to_string(file.size()) +
                                                 " bytes; an icon file holds at most " +
                                                 std::to_string(kMaxIconFileBytes) + " bytes");
    }
    if (file.size() < 6 || Get16(file, 0) != 0 || Get16(file, 2) != 1)
      throw KitError(codes::kPictureInvalid, "not an icon file");
    const std::uint32_t count = Get16(file, 4);
    if (count == 0 || count > kMaxIconImages)
      throw KitError(codes::kPictureInvalid, "holds " + std::to_string(count) + " images (1 to 64)");
    std::vector<IconImage> images;
    std::uint64_t total = 0;  // several entries may name the same bytes: each counts
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t entry = 6 + 16 * std::size_t{i};
      const std::uint64_t size = Get32(file, entry + 8);
      const std::uint64_t offset = Get32(file, entry + 12);
      if (size == 0 || offset + size > file.size())
        throw KitError(codes::kPictureInvalid, "image " + std::to_string(i + 1) + " lies beyond the file's end");
      if (size > kMaxIconImageBytes) {
        throw KitError(codes::kPictureInvalid, "image " + std::to_string(i + 1) + " is " + std::to_string(size) +
                                                   " bytes (at most " + std::to_string(kMaxIconImageBytes) + ")");
      }
      total += size;
      if (total > kMaxResourceBytes) {
        throw KitError(codes::kPictureInvalid,
                       "the images hold more than " + std::to_string(kMaxResourceBytes) + " bytes");
      }
      IconImage image;
      image.data.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                        file.begin() + static_cast<std::ptrdiff_t>(offset + size));
      ReadImageSize(image);
      if (image.width == 0 || image.width > 256 || image.height == 0 || image.height > 256) {
        throw KitError(codes::kPictureInvalid, "image " + std::to_string(i + 1) + " is " + std::to_string(image.width) +
                                                   "x" + std::to_string(image.height) + " (1 to 256 pixels a side)");
      }
      images.push_back(std::move(image));
    }
    return images;
  } catch (const KitError& e) {
    const std::string what = e.what();
    throw KitError(codes::kPictureInvalid, what == "cut off" ? "the icon file is cut off" : what);
  }
}

std::vector<std::uint8_t> MakeVersionInfo(const VersionStrings& strings, std::uint16_t major, std::uint16_t minor,
                                          std::uint16_t build) {
  std::vector<std::uint8_t> fixed;
  Add32(fixed, 0xFEEF04BDu);  // signature
  Add32(fixed, 0x00010000u);  // structure version
  for (int i = 0; i < 2; ++i) {  // file version, product version
    Add32(fixed, std::uint32_t{major} << 16 | minor);
    Add32(fixed, std::uint32_t{build} << 16);
  }
  Add32(fixed, 0x3F);       // flags mask
  Add32(fixed, 0);          // flags
  Add32(fixed, 0x00040004); // VOS_NT_WINDOWS32
  Add32(fixed, 1);          // VFT_APP
  Add32(fixed, 0);          // subtype
  Add32(fixed, 0);          // date
  Add32(fixed, 0);

  std::vector<std::vector<std::uint8_t>> entries;
  for (const auto& [name, value] : strings) {
    std::vector<std::uint8_t> text;
    for (const char16_t c : Utf8ToUtf16(value)) Add16(text, c);
    Add16(text, 0);
    entries.push_back(VersionNode(Utf8ToUtf16(name), text, true, {}));
  }
  const auto table = VersionNode(u"040904B0", {}, true, entries);
  const auto stringInfo = VersionNode(u"StringFileInfo", {}, true, {table});
  std::vector<std::uint8_t> translation;
  Add16(translation, kEnglishUs);
  Add16(translation, kUnicodeCodePage);
  const auto var = VersionNode(u"Translation", translation, false, {});
  const auto varInfo = VersionNode(u"VarFileInfo", {}, true, {var});
  auto root = VersionNode(u"VS_VERSION_INFO", fixed, false, {stringInfo, varInfo});
  return root;
}

VersionInfo ParseVersionInfo(std::span<const std::uint8_t> block) {
  try {
    const ParsedNode root = ParseNode(block, 0);
    if (root.key != u"VS_VERSION_INFO") throw KitError(codes::kStubInvalid, "no VS_VERSION_INFO");
    VersionInfo info;
    if (root.value.size() >= 52 && Get32(root.value, 0) == 0xFEEF04BDu) {
      for (int i = 0; i < 2; ++i) {
        const std::uint32_t ms = Get32(root.value, 8 + 8 * i), ls = Get32(root.value, 12 + 8 * i);
        std::uint16_t* v = i == 0 ? info.fileVersion : info.productVersion;
        v[0] = static_cast<std::uint16_t>(ms >> 16);
        v[1] = static_cast<std::uint16_t>(ms);
        v[2] = static_cast<std::uint16_t>(ls >> 16);
        v[3] = static_cast<std::uint16_t>(ls);
      }
    }
    for (const ParsedNode& child : root.children) {
      if (child.key != u"StringFileInfo" || child.children.empty()) continue;
      for (const ParsedNode& entry : child.children.front().children) {
        info.strings[Utf16ToUtf8(entry.key)] = Utf16ToUtf8(TextValue(entry.value));
      }
    }
    return info;
  } catch (const KitError& e) {
    const std::string what = e.what();
    throw KitError(codes::kStubInvalid, "version information: " + (what == "cut off" ? std::string("cut off") : what));
  }
}

std::vector<std::uint8_t> StampIdentity(std::span<const std::uint8_t> stub, const Identity& identity) {
  std::vector<Resource> resources = ReadResources(stub);
  auto drop = [&resources](std::uint32_t type) {
    std::erase_if(resources, [type](const Resource& r) { return r.type.text.empty() && r.type.number == type; });
  };
  if (identity.icon) {
    drop(kResourceIcon);
    drop(kResourceGroupIcon);
    std::vector<std::uint8_t> group;
    Add16(group, 0);
    Add16(group, 1);
    Add16(group, static_cast<std::uint32_t>(identity.icon->size()));
    std::uint32_t id = 1;
    for (const IconImage& image : *identity.icon) {
      group.push_back(static_cast<std::uint8_t>(image.width >= 256 ? 0 : image.width));
      group.push_back(static_cast<std::uint8_t>(image.height >= 256 ? 0 : image.height));
      group.push_back(0);  // colour count
      group.push_back(0);
      Add16(group, 1);     // planes
      Add16(group, image.bitCount);
      Add32(group, static_cast<std::uint32_t>(image.data.size()));
      Add16(group, id);
      resources.push_back({{kResourceIcon, {}}, {id, {}}, kEnglishUs, 0, image.data});
      ++id;
    }
    resources.push_back({{kResourceGroupIcon, {}}, {1, {}}, kEnglishUs, 0, group});
  }
  if (identity.strings) {
    VersionStrings strings;
    for (const Resource& r : resources) {
      if (r.type.text.empty() && r.type.number == kResourceVersion) {
        strings = ParseVersionInfo(r.data).strings;
        break;
      }
    }
    for (const auto& [name, value] : *identity.strings) strings[name] = value;
    const std::string version =
        std::to_string(identity.major) + "." + std::to_string(identity.minor) + "." + std::to_string(identity.build);
    strings["FileVersion"] = version;
    strings["ProductVersion"] = version;
    drop(kResourceVersion);
    resources.push_back({{kResourceVersion, {}}, {1, {}}, kEnglishUs, 0,
                         MakeVersionInfo(strings, identity.major, identity.minor, identity.build)});
  }
  return ReplaceResources(stub, resources);
}

IdentityFacts ReadIdentity(std::span<const std::uint8_t> image) {
  IdentityFacts facts;
  facts.section = ResourceFacts(image);
  facts.storedChecksum = StoredPeChecksum(image);
  facts.computedChecksum = PeChecksum(image);
  const std::vector<Resource> resources = ReadResources(image);
  auto isType = [](const Resource& r, std::uint32_t type) { return r.type.text.empty() && r.type.number == type; };
  std::set<std::uint32_t> iconIds;  // the numbered icon images
  for (const Resource& r : resources) {
    if (isType(r, kResourceIcon) && r.name.text.empty()) iconIds.insert(r.name.number);
  }
  for (const Resource& r : resources) {
    if (!isType(r, kResourceGroupIcon)) continue;
    const std::uint32_t count = r.data.size() >= 6 ? Get16(r.data, 4) : 0;
    for (std::uint32_t i = 0; i < count && 6 + 14 * (i + 1) <= r.data.size(); ++i) {
      const std::size_t at = 6 + 14 * std::size_t{i};
      const std::uint32_t id = Get16(r.data, at + 12);
      std::string size = std::to_string(r.data[at] == 0 ? 256 : r.data[at]) + "x" +
                         std::to_string(r.data[at + 1] == 0 ? 256 : r.data[at + 1]) + " " +
                         std::to_string(Get16(r.data, at + 6)) + "-bit";
      if (!iconIds.contains(id)) size += " (image missing)";
      facts.iconSizes.push_back(size);
    }
    break;
  }
  for (const Resource& r : resources) {
    if (isType(r, kResourceVersion)) {
      facts.version = ParseVersionInfo(r.data);
      break;
    }
  }
  return facts;
}

}  // namespace setupkit
