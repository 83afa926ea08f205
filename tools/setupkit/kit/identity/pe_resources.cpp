// Reading and writing a PE image's resource section (see pe_resources.h).
#include "kit/identity/pe_resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"

namespace setupkit {
namespace {

constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kCertificateDirectory = 4;
constexpr std::uint32_t kHighBit = 0x80000000u;
// Offsets and sizes the image may reach, in the file and in memory.
constexpr std::uint64_t kImageLimit = 0x7FFFFFFF;

std::uint16_t U16(std::span<const std::uint8_t> b, std::uint64_t at) {
  if (at + 2 > b.size()) throw KitError(codes::kStubInvalid, "the program image is cut off");
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::uint64_t at) {
  if (at + 4 > b.size()) throw KitError(codes::kStubInvalid, "the program image is cut off");
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Every write is checked too: the headers checked on reading are the only
// thing keeping these offsets inside the image.
void Put16(std::span<std::uint8_t> b, std::uint64_t at, std::uint32_t v) {
  if (at + 2 > b.size()) throw KitError(codes::kStubInvalid, "the program image's headers lie outside it");
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::span<std::uint8_t> b, std::uint64_t at, std::uint32_t v) {
  if (at + 4 > b.size()) throw KitError(codes::kStubInvalid, "the program image's headers lie outside it");
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[noreturn]] void TooManyBytes() {
  throw KitError(codes::kStubInvalid,
                 "the resources' names and data exceed " + std::to_string(kMaxResourceBytes) + " bytes");
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

struct Section {
  std::size_t header = 0;  // offset of its header in the file
  std::uint32_t virtualSize = 0, rva = 0, rawSize = 0, rawOffset = 0;
};

// The headers of a PE image, as far as resources need them.
struct PeLayout {
  std::size_t optional = 0;      // offset of the optional header
  bool pe32plus = false;
  std::uint32_t sectionAlignment = 0, fileAlignment = 0, sizeOfHeaders = 0;
  std::size_t directories = 0;   // offset of the data directories
  std::uint32_t directoryCount = 0;
  std::size_t sectionTable = 0;
  std::vector<Section> sections;

  std::size_t Directory(std::uint32_t index) const { return directories + 8 * std::size_t{index}; }
};

PeLayout ReadLayout(std::span<const std::uint8_t> image) {
  if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z')
    throw KitError(codes::kStubInvalid, "not a Windows program image");
  const std::uint32_t pe = U32(image, 0x3C);
  if (pe > image.size() || U32(image, pe) != 0x00004550u)
    throw KitError(codes::kStubInvalid, "not a Windows program image");
  PeLayout layout;
  const std::uint16_t sectionCount = U16(image, pe + 6);
  const std::uint16_t optionalSize = U16(image, pe + 20);
  layout.optional = pe + 24;
  const std::uint16_t magic = U16(image, layout.optional);
  if (magic != 0x10B && magic != 0x20B) throw KitError(codes::kStubInvalid, "unknown optional header");
  layout.pe32plus = magic == 0x20B;
  layout.sectionAlignment = U32(image, layout.optional + 32);
  layout.fileAlignment = U32(image, layout.optional + 36);
  layout.sizeOfHeaders = U32(image, layout.optional + 60);
  const std::size_t countField = layout.optional + (layout.pe32plus ? 108 : 92);
  layout.directoryCount = U32(image, countField);
  layout.directories = countField + 4;
  if (layout.directoryCount <= kCertificateDirectory ||
      layout.directories + 8 * std::uint64_t{layout.directoryCount} > layout.optional + optionalSize) {
    throw KitError(codes::kStubInvalid, "the optional header lacks the resource directory");
  }
  auto powerOfTwo = [](std::uint32_t v) { return v >= 512 && (v & (v - 1)) == 0; };
  if (!powerOfTwo(layout.fileAlignment) || !powerOfTwo(layout.sectionAlignment) ||
      layout.fileAlignment > layout.sectionAlignment) {
    throw KitError(codes::kStubInvalid, "unusual section alignment");
  }
  layout.sectionTable = layout.optional + optionalSize;
  if (layout.sectionTable + kSectionHeaderSize * std::uint64_t{sectionCount} > image.size()) {
    throw KitError(codes::kStubInvalid, "the section table is cut off");
  }
  for (std::size_t i = 0; i < sectionCount; ++i) {
    Section s;
    s.header = layout.sectionTable + kSectionHeaderSize * i;
    s.virtualSize = U32(image, s.header + 8);
    s.rva = U32(image, s.header + 12);
    s.rawSize = U32(image, s.header + 16);
    s.rawOffset = U32(image, s.header + 20);
    if (std::uint64_t{s.rawOffset} + s.rawSize > image.size())
      throw KitError(codes::kStubInvalid, "a section lies beyond the file's end");
    layout.sections.push_back(s);
  }
  // The headers, and each section's data, own their bytes of the file: a
  // writer trusting one of them must not overwrite another.
  if (layout.sectionTable + kSectionHeaderSize * std::uint64_t{sectionCount} > layout.sizeOfHeaders) {
    throw KitError(codes::kStubInvalid, "the headers run past SizeOfHeaders");
  }
  if (layout.sizeOfHeaders > image.size()) throw KitError(codes::kStubInvalid, "the headers run past the file's end");
  std::vector<std::size_t> withData;  // sections with raw data, by where it starts
  for (std::size_t i = 0; i < layout.sections.size(); ++i) {
    const Section& s = layout.sections[i];
    if (s.rawSize != 0 && s.rawOffset < layout.sizeOfHeaders) {
      throw KitError(codes::kStubInvalid, "section " + std::to_string(i + 1) + "'s data overlaps the headers");
    }
    // In memory too the headers come first, from RVA 0 (which as a data
    // directory's address means "none").
    if (s.rva < layout.sizeOfHeaders && std::max(s.virtualSize, s.rawSize) != 0) {
      throw KitError(codes::kStubInvalid, "section " + std::to_string(i + 1) + " lies over the headers in memory");
    }
    if (s.rawSize != 0) withData.push_back(i);
  }
  std::sort(withData.begin(), withData.end(), [&](std::size_t a, std::size_t b) {
    return layout.sections[a].rawOffset < layout.sections[b].rawOffset;
  });
  for (std::size_t k = 1; k < withData.size(); ++k) {
    const Section& before = layout.sections[withData[k - 1]];
    if (layout.sections[withData[k]].rawOffset < std::uint64_t{before.rawOffset} + before.rawSize) {
      const auto [first, second] = std::minmax(withData[k - 1], withData[k]);
      throw KitError(codes::kStubInvalid, "sections " + std::to_string(first + 1) + " and " +
                                              std::to_string(second + 1) + " overlap in the file");
    }
  }
  return layout;
}

// The section holding `rva`, or nullptr.
const Section* SectionAt(const PeLayout& layout, std::uint32_t rva) {
  for (const Section& s : layout.sections) {
    const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
    if (rva >= s.rva && rva - s.rva < extent) return &s;
  }
  return nullptr;
}

// Reads the tree below a resource section, within the bounds on entries
// visited and bytes taken (names and data): a tree may lead many entries
// to one directory, name or blob, and cost far more than its size.
class TreeReader {
 public:
  TreeReader(std::span<const std::uint8_t> image, const PeLayout& layout, const Section& section,
             std::uint32_t rootRva)
      : image_(image), layout_(layout) {
    // The tree's own offsets are relative to its root, inside the section's file bytes.
    const std::uint64_t rootOffset = std::uint64_t{section.rawOffset} + (rootRva - section.rva);
    const std::uint64_t end = std::uint64_t{section.rawOffset} + section.rawSize;
    if (rootOffset > end) throw KitError(codes::kStubInvalid, "the resource directory lies outside its section");
    tree_ = image.subspan(rootOffset, end - rootOffset);
  }

  std::vector<Resource> Read() {
    std::vector<Resource> out;
    Resource path;
    Walk(0, 0, path, out);
    return out;
  }

 private:
  void Walk(std::uint32_t offset, int level, Resource& path, std::vector<Resource>& out) {
    const std::uint64_t count = std::uint64_t{U16(tree_, offset + 12)} + U16(tree_, offset + 14);
    entries_ += count;
    if (entries_ > kMaxResourceEntries) {
      throw KitError(codes::kStubInvalid,
                     "the resource tree has more than " + std::to_string(kMaxResourceEntries) + " entries");
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t entry = offset + 16 + 8 * i;
      const std::uint32_t name = U32(tree_, entry);
      const std::uint32_t target = U32(tree_, entry + 4);
      ResourceId id;
      if (name & kHighBit) {
        const std::uint32_t at = name & ~kHighBit;
        const std::uint16_t length = U16(tree_, at);
        if (length == 0) throw KitError(codes::kStubInvalid, "a resource name is empty");
        Spend(2 + 2ull * length);
        if (std::uint64_t{at} + 2 + 2ull * length > tree_.size())
          throw KitError(codes::kStubInvalid, "the program image is cut off");
        for (std::uint32_t c = 0; c < length; ++c) id.text.push_back(static_cast<char16_t>(U16(tree_, at + 2 + 2ull * c)));
      } else {
        id.number = name;
      }
      const bool directory = (target & kHighBit) != 0;
      if (level < 2) {
        if (!directory) throw KitError(codes::kStubInvalid, "the resource tree is not three levels deep");
        (level == 0 ? path.type : path.name) = id;
        Walk(target & ~kHighBit, level + 1, path, out);
        continue;
      }
      if (directory || !id.text.empty() || id.number > 0xFFFF)
        throw KitError(codes::kStubInvalid, "the resource tree is not three levels deep");
      Resource r = path;
      r.language = static_cast<std::uint16_t>(id.number);
      const std::uint32_t dataRva = U32(tree_, target);
      const std::uint32_t size = U32(tree_, target + 4);
      r.codePage = U32(tree_, target + 8);
      const Section* holder = SectionAt(layout_, dataRva);
      if (!holder) throw KitError(codes::kStubInvalid, "a resource's data lies outside the image");
      const std::uint64_t from = std::uint64_t{holder->rawOffset} + (dataRva - holder->rva);
      if (from + size > std::uint64_t{holder->rawOffset} + holder->rawSize) {
        throw KitError(codes::kStubInvalid, "a resource's data runs beyond its section");
      }
      if (out.size() >= kMaxResources) throw KitError(codes::kStubInvalid, "too many resources");
      Spend(std::uint64_t{size} + 2 * (r.type.text.size() + r.name.text.size()));
      r.data.assign(image_.begin() + static_cast<std::ptrdiff_t>(from),
                    image_.begin() + static_cast<std::ptrdiff_t>(from + size));
      out.push_back(std::move(r));
    }
  }

  void Spend(std::uint64_t bytes) {
    bytes_ += bytes;
    if (bytes_ > kMaxResourceBytes) TooManyBytes();
  }

  std::span<const std::uint8_t> image_;
  const PeLayout& layout_;
  std::span<const std::uint8_t> tree_;
  std::uint64_t entries_ = 0;  // directory entries visited
  std::uint64_t bytes_ = 0;    // names read and data taken, each leaf with its names
};

// Entry order inside one directory: names first (by their code units), then numbers.
bool IdLess(const ResourceId& a, const ResourceId& b) {
  if (a.text.empty() != b.text.empty()) return !a.text.empty();
  if (!a.text.empty()) return a.text < b.text;
  return a.number < b.number;
}

struct IdOrder {
  bool operator()(const ResourceId& a, const ResourceId& b) const { return IdLess(a, b); }
};

}  // namespace

std::vector<Resource> ReadResources(std::span<const std::uint8_t> image) {
  const PeLayout layout = ReadLayout(image);
  const std::uint32_t rva = U32(image, layout.Directory(kResourceDirectory));
  const std::uint32_t size = U32(image, layout.Directory(kResourceDirectory) + 4);
  if (rva == 0 || size == 0) return {};
  const Section* section = SectionAt(layout, rva);
  if (!section) throw KitError(codes::kStubInvalid, "the resource directory lies outside every section");
  return TreeReader(image, layout, *section, rva).Read();
}

std::vector<std::uint8_t> WriteResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva) {
  if (resources.size() > kMaxResources) throw KitError(codes::kStubInvalid, "too many resources");
  std::uint64_t bytes = 0;
  for (const Resource& r : resources) {
    if (r.type.text.size() > 0xFFFF || r.name.text.size() > 0xFFFF)
      throw KitError(codes::kStubInvalid, "a resource name is too long");
    bytes += r.data.size() + 2 * (r.type.text.size() + r.name.text.size());
  }
  if (bytes > kMaxResourceBytes) TooManyBytes();
  // type -> name -> language -> resource
  using Languages = std::map<std::uint16_t, const Resource*>;
  using Names = std::map<ResourceId, Languages, IdOrder>;
  std::map<ResourceId, Names, IdOrder> tree;
  for (const Resource& r : resources) tree[r.type][r.name][r.language] = &r;

  auto directorySize = [](std::size_t entries) { return 16 + 8 * entries; };
  // Sizes of the three levels of directories, then texts, data entries, data.
  std::size_t directories = directorySize(tree.size());
  std::size_t leaves = 0;
  std::map<std::u16string, std::uint32_t> textOffsets;
  std::size_t textBytes = 0;
  auto noteText = [&](const ResourceId& id) {
    if (!id.text.empty() && !textOffsets.contains(id.text)) {
      textOffsets[id.text] = static_cast<std::uint32_t>(textBytes);
      textBytes += 2 + 2 * id.text.size();
    }
  };
  for (const auto& [type, names] : tree) {
    noteText(type);
    directories += directorySize(names.size());
    for (const auto& [name, languages] : names) {
      noteText(name);
      directories += directorySize(languages.size());
      leaves += languages.size();
    }
  }
  const std::size_t textStart = directories;
  const std::size_t leafStart = AlignUp(textStart + textBytes, 8);
  std::size_t dataStart = leafStart + 16 * leaves;
  std::size_t total = dataStart;
  // Of several resources with the same type, name and language the last
  // is written, and only its data counts.
  for (const auto& [type, names] : tree) {
    for (const auto& [name, languages] : names) {
      for (const auto& [language, r] : languages) total = AlignUp(total, 8) + r->data.size();
    }
  }
  std::vector<std::uint8_t> out(AlignUp(total, 8), 0);

  for (const auto& [text, at] : textOffsets) {
    Put16(out, textStart + at, static_cast<std::uint32_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) Put16(out, textStart + at + 2 + 2 * i, text[i]);
  }
  auto idField = [&](const ResourceId& id) {
    return id.text.empty() ? id.number : kHighBit | static_cast<std::uint32_t>(textStart + textOffsets.at(id.text));
  };
  auto writeHeader = [&](std::size_t at, std::size_t named, std::size_t numbered) {
    Put16(out, at + 12, static_cast<std::uint32_t>(named));
    Put16(out, at + 14, static_cast<std::uint32_t>(numbered));
  };
  auto countNamed = [](const auto& map) {
    std::size_t n = 0;
    for (const auto& entry : map) n += entry.first.text.empty() ? 0 : 1;
    return n;
  };

  // Breadth first: the root, every type's directory, every name's directory.
  std::size_t next = directorySize(tree.size());
  std::size_t leaf = leafStart;
  std::size_t data = dataStart;
  writeHeader(0, countNamed(tree), tree.size() - countNamed(tree));
  std::size_t entry = 16;
  std::vector<std::pair<std::size_t, const Names*>> typeDirs;
  for (const auto& [type, names] : tree) {
    Put32(out, entry, idField(type));
    Put32(out, entry + 4, kHighBit | static_cast<std::uint32_t>(next));
    typeDirs.emplace_back(next, &names);
    next += directorySize(names.size());
    entry += 8;
  }
  std::vector<std::pair<std::size_t, const Languages*>> nameDirs;
  for (const auto& [at, names] : typeDirs) {
    writeHeader(at, countNamed(*names), names->size() - countNamed(*names));
    std::size_t e = at + 16;
    for (const auto& [name, languages] : *names) {
      Put32(out, e, idField(name));
      Put32(out, e + 4, kHighBit | static_cast<std::uint32_t>(next));
      nameDirs.emplace_back(next, &languages);
      next += directorySize(languages.size());
      e += 8;
    }
  }
  for (const auto& [at, languages] : nameDirs) {
    writeHeader(at, 0, languages->size());
    std::size_t e = at + 16;
    for (const auto& [language, r] : *languages) {
      Put32(out, e, language);
      Put32(out, e + 4, static_cast<std::uint32_t>(leaf));
      data = AlignUp(data, 8);
      Put32(out, leaf, static_cast<std::uint32_t>(sectionRva + data));
      Put32(out, leaf + 4, static_cast<std::uint32_t>(r->data.size()));
      Put32(out, leaf + 8, r->codePage);
      std::copy(r->data.begin(), r->data.end(), out.begin() + static_cast<std::ptrdiff_t>(data));
      data += r->data.size();
      leaf += 16;
      e += 8;
    }
  }
  return out;
}

ResourceSectionFacts ResourceFacts(std::span<const std::uint8_t> image) {
  const PeLayout layout = ReadLayout(image);
  ResourceSectionFacts facts;
  facts.rva = U32(image, layout.Directory(kResourceDirectory));
  facts.size = U32(image, layout.Directory(kResourceDirectory) + 4);
  facts.imageSize = image.size();
  if (const Section* s = SectionAt(layout, facts.rva); s && facts.size != 0) facts.rawSize = s->rawSize;
  return facts;
}

namespace {

// Where the image's sections end in the file and in memory, and the
// sections that end there.
struct SectionEnds {
  std::uint64_t raw = 0, virtualEnd = 0;
  const Section* lastRaw = nullptr;
  const Section* lastVirtual = nullptr;
};

SectionEnds FindSectionEnds(const PeLayout& layout) {
  // The headers are mapped at RVA 0: a new section goes behind them too.
  SectionEnds ends{layout.sizeOfHeaders, AlignUp(layout.sizeOfHeaders, layout.sectionAlignment)};
  for (const Section& s : layout.sections) {
    if (std::uint64_t{s.rawOffset} + s.rawSize >= ends.raw && s.rawSize != 0) {
      ends.raw = std::uint64_t{s.rawOffset} + s.rawSize;
      ends.lastRaw = &s;
    }
    const std::uint64_t end = s.rva + AlignUp(std::max(s.virtualSize, s.rawSize), layout.sectionAlignment);
    if (end >= ends.virtualEnd) {
      ends.virtualEnd = end;
      ends.lastVirtual = &s;
    }
  }
  return ends;
}

// Where the image's body ends: behind the sections may stand only the COFF
// symbol and string tables that the linker leaves for long section names
// (".eh_frame"); they move behind the new end. Refuses any other data there.
std::uint64_t BodyEnd(std::span<const std::uint8_t> image, const PeLayout& layout, std::uint64_t rawEnd) {
  const std::size_t coff = layout.optional - 20;
  const std::uint32_t symbolTable = U32(image, coff + 8);
  std::uint64_t bodyEnd = image.size();
  if (symbolTable != 0 && symbolTable == rawEnd) {
    const std::uint64_t strings = std::uint64_t{symbolTable} + 18ull * U32(image, coff + 12);
    if (strings + 4 <= image.size() && strings + U32(image, strings) == image.size()) bodyEnd = symbolTable;
  }
  if (rawEnd != bodyEnd) {
    throw KitError(codes::kStubInvalid, "the program image carries data behind its last section (" +
                                            std::to_string(bodyEnd - rawEnd) + " bytes)");
  }
  return bodyEnd;
}

// The new resource section as placed in the image.
struct PlacedSection {
  std::uint32_t rva = 0;
  std::vector<std::uint8_t> bytes;
  std::uint32_t initializedDelta = 0;  // what SizeOfInitializedData grows by
};

// Writes the resources over the image's own resource section `old` when
// they fit there (or it is the last section, which may grow); nothing when
// they do not.
std::optional<PlacedSection> ReuseOwnSection(std::vector<std::uint8_t>& out, const PeLayout& layout,
                                             const SectionEnds& ends, const Section& old,
                                             const std::vector<Resource>& resources) {
  const auto fitsVirtually = [&](const Section& s, std::size_t size) {
    for (const Section& other : layout.sections) {
      if (other.rva > s.rva && s.rva + AlignUp(size, layout.sectionAlignment) > other.rva) return false;
    }
    return true;
  };
  PlacedSection placed;
  placed.bytes = WriteResourceSection(resources, old.rva);
  const std::vector<std::uint8_t>& section = placed.bytes;
  const bool last = &old == ends.lastRaw && &old == ends.lastVirtual;
  if (!((section.size() <= old.rawSize && fitsVirtually(old, section.size())) || last)) return std::nullopt;
  placed.rva = old.rva;
  const std::uint64_t rawSize = std::max<std::uint64_t>(old.rawSize, AlignUp(section.size(), layout.fileAlignment));
  if (old.rawOffset + rawSize > kImageLimit ||
      old.rva + AlignUp(section.size(), layout.sectionAlignment) > kImageLimit) {
    throw KitError(codes::kStubInvalid, "the program image would grow too large");
  }
  if (std::uint64_t{old.rawOffset} + rawSize > out.size()) {
    placed.initializedDelta = static_cast<std::uint32_t>(rawSize - old.rawSize);
    out.resize(old.rawOffset + rawSize, 0);
  }
  std::fill(out.begin() + old.rawOffset, out.begin() + static_cast<std::ptrdiff_t>(old.rawOffset + rawSize), 0);
  std::copy(section.begin(), section.end(), out.begin() + old.rawOffset);
  Put32(out, old.header + 8, static_cast<std::uint32_t>(section.size()));
  Put32(out, old.header + 16, static_cast<std::uint32_t>(rawSize));
  return placed;
}

// Writes the resources into a new last section, its header after the last
// one; the old resource section `old` (if any) stays, unused, under another
// name.
PlacedSection AddResourceSection(std::vector<std::uint8_t>& out, const PeLayout& layout, const SectionEnds& ends,
                                 const Section* old, const std::vector<Resource>& resources) {
  const std::size_t coff = layout.optional - 20;
  const std::size_t header = layout.sectionTable + kSectionHeaderSize * layout.sections.size();
  std::uint64_t firstRaw = layout.sizeOfHeaders;
  for (const Section& s : layout.sections) {
    if (s.rawSize != 0) firstRaw = std::min<std::uint64_t>(firstRaw, s.rawOffset);
  }
  if (header + kSectionHeaderSize > firstRaw || layout.sections.size() >= 0xFFFF) {
    throw KitError(codes::kStubInvalid, "no room for another section header");
  }
  for (std::size_t i = header; i < header + kSectionHeaderSize; ++i) {
    if (out[i] != 0) throw KitError(codes::kStubInvalid, "no room for another section header");
  }
  const std::uint64_t virtualEnd = ends.virtualEnd;
  if (virtualEnd > kImageLimit) throw KitError(codes::kStubInvalid, "the program image would grow too large");
  PlacedSection placed;
  placed.rva = static_cast<std::uint32_t>(virtualEnd);
  placed.bytes = WriteResourceSection(resources, placed.rva);
  const std::vector<std::uint8_t>& section = placed.bytes;
  const std::uint64_t rawOffset = AlignUp(out.size(), layout.fileAlignment);
  const std::uint64_t rawSize = AlignUp(section.size(), layout.fileAlignment);
  if (rawOffset + rawSize > kImageLimit ||
      virtualEnd + AlignUp(section.size(), layout.sectionAlignment) > kImageLimit) {
    throw KitError(codes::kStubInvalid, "the program image would grow too large");
  }
  out.resize(rawOffset + rawSize, 0);
  std::copy(section.begin(), section.end(), out.begin() + static_cast<std::ptrdiff_t>(rawOffset));
  std::memcpy(out.data() + header, ".rsrc\0\0\0", 8);
  Put32(out, header + 8, static_cast<std::uint32_t>(section.size()));
  Put32(out, header + 12, placed.rva);
  Put32(out, header + 16, static_cast<std::uint32_t>(rawSize));
  Put32(out, header + 20, static_cast<std::uint32_t>(rawOffset));
  Put32(out, header + 36, 0x40000040u);  // initialised data, readable
  Put16(out, coff + 2, static_cast<std::uint32_t>(layout.sections.size() + 1));
  if (old) std::memcpy(out.data() + old->header, ".rsrc0\0\0", 8);
  placed.initializedDelta = static_cast<std::uint32_t>(rawSize);
  return placed;
}

// Points the headers at the placed section: the resource directory,
// SizeOfInitializedData and SizeOfImage (the end of the last section, in
// whole section alignments).
void PointHeadersAt(std::vector<std::uint8_t>& out, const PeLayout& layout, const PlacedSection& placed) {
  Put32(out, layout.Directory(kResourceDirectory), placed.rva);
  Put32(out, layout.Directory(kResourceDirectory) + 4, static_cast<std::uint32_t>(placed.bytes.size()));
  Put32(out, layout.optional + 8, U32(out, layout.optional + 8) + placed.initializedDelta);  // SizeOfInitializedData
  std::uint64_t imageEnd = 0;
  const PeLayout updated = ReadLayout(out);
  for (const Section& s : updated.sections) {
    imageEnd = std::max<std::uint64_t>(imageEnd, s.rva + AlignUp(std::max(s.virtualSize, s.rawSize), updated.sectionAlignment));
  }
  if (imageEnd > kImageLimit) throw KitError(codes::kStubInvalid, "the program image would grow too large");
  Put32(out, layout.optional + 56, static_cast<std::uint32_t>(imageEnd));
}

}  // namespace

std::vector<std::uint8_t> ReplaceResources(std::span<const std::uint8_t> image,
                                           const std::vector<Resource>& resources) {
  const PeLayout layout = ReadLayout(image);
  if (U32(image, layout.Directory(kCertificateDirectory) + 4) != 0) {
    throw KitError(codes::kStubInvalid,
                   "the program image is signed; give the unsigned one (sign the setup file after building)");
  }
  if (layout.sections.empty()) throw KitError(codes::kStubInvalid, "the program image has no sections");
  const SectionEnds ends = FindSectionEnds(layout);
  const std::uint64_t bodyEnd = BodyEnd(image, layout, ends.raw);
  const std::span<const std::uint8_t> coffTail = image.subspan(bodyEnd);

  std::vector<std::uint8_t> out(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
  const std::uint32_t oldRva = U32(image, layout.Directory(kResourceDirectory));
  const std::uint32_t oldSize = U32(image, layout.Directory(kResourceDirectory) + 4);
  const Section* old = oldSize != 0 ? SectionAt(layout, oldRva) : nullptr;
  // The old section is reused only when it holds nothing but the resources.
  std::optional<PlacedSection> placed;
  if (old && old->rva == oldRva) placed = ReuseOwnSection(out, layout, ends, *old, resources);
  if (!placed) placed = AddResourceSection(out, layout, ends, old, resources);
  PointHeadersAt(out, layout, *placed);
  if (!coffTail.empty()) {
    const std::size_t coff = layout.optional - 20;
    Put32(out, coff + 8, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), coffTail.begin(), coffTail.end());
  }
  SetPeChecksum(out);
  return out;
}

bool HasPeHeaders(std::span<const std::uint8_t> image) {
  if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') return false;
  const std::uint64_t pe = U32(image, 0x3C);
  return pe + 4 <= image.size() && U32(image, pe) == 0x00004550u;
}

std::size_t PeChecksumField(std::span<const std::uint8_t> image) {
  // The field needs no more of the headers than the optional header's start.
  if (!HasPeHeaders(image)) throw KitError(codes::kStubInvalid, "not a Windows program image");
  const std::uint64_t coff = std::uint64_t{U32(image, 0x3C)} + 4;
  const std::uint64_t optional = coff + 20;
  const std::uint16_t magic = U16(image, optional);
  if (magic != 0x10B && magic != 0x20B) throw KitError(codes::kStubInvalid, "unknown optional header");
  if (U16(image, coff + 16) < 68) throw KitError(codes::kStubInvalid, "the optional header lacks the checksum");
  if (optional + 68 > image.size()) throw KitError(codes::kStubInvalid, "the program image is cut off");
  return static_cast<std::size_t>(optional + 64);
}

void PeChecksumSum::Add(std::span<const std::uint8_t> piece) {
  for (const std::uint8_t byte : piece) {
    const std::uint64_t at = at_++;
    if (at >= field_ && at < field_ + 4) continue;
    sum_ += (at & 1) != 0 ? std::uint64_t{byte} << 8 : std::uint64_t{byte};
    if ((at & 1) != 0) sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
  }
}

std::uint32_t PeChecksumSum::Value() const {
  std::uint64_t sum = sum_;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + at_);
}

std::uint32_t PeChecksum(std::span<const std::uint8_t> file) {
  PeChecksumSum sum(PeChecksumField(file));
  sum.Add(file);
  return sum.Value();
}

void SetPeChecksum(std::span<std::uint8_t> file) {
  const std::uint32_t sum = PeChecksum(file);
  Put32(file, PeChecksumField(file), sum);
}

std::uint32_t StoredPeChecksum(std::span<const std::uint8_t> file) { return U32(file, PeChecksumField(file)); }

}  // namespace setupkit
