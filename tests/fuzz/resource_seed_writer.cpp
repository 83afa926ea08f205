// Writes a seed corpus for resource_fuzzer into a folder: small program
// images as a linker leaves them (32-bit and 64-bit; resources the last
// section, followed by another, or followed by the COFF symbol and string
// tables; none at all) holding a manifest, an icon and version
// information; a stub whose headers lie; an icon file and a version block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/identity/identity.h"
#include "kit/identity/pe_resources.h"
#include "seed_folder.h"

namespace {

using namespace setupkit;
using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A DIB icon image of `size` pixels.
Bytes Dib(std::uint32_t size) {
  Bytes d(40 + size * size * 4 + size * ((size + 31) / 32 * 4), 0x5A);
  Put32(d, 0, 40);
  Put32(d, 4, size);
  Put32(d, 8, size * 2);
  Put16(d, 12, 1);
  Put16(d, 14, 32);
  return d;
}

// The resources of a stub: a manifest, an icon of two sizes, version
// information.
std::vector<Resource> StubResources() {
  const std::string xml = "<?xml version=\"1.0\"?><assembly manifestVersion=\"1.0\"/>";
  std::vector<Resource> r = {{{kResourceManifest, {}}, {1, {}}, 0x0409, 0, Bytes(xml.begin(), xml.end())}};
  Bytes group = {0, 0, 1, 0, 2, 0};
  for (std::uint32_t i = 0; i < 2; ++i) {
    const Bytes image = Dib(8u << i);
    Bytes entry(14, 0);
    entry[0] = entry[1] = static_cast<std::uint8_t>(8u << i);
    Put16(entry, 4, 1);
    Put16(entry, 6, 32);
    Put32(entry, 8, static_cast<std::uint32_t>(image.size()));
    Put16(entry, 12, i + 1);
    group.insert(group.end(), entry.begin(), entry.end());
    r.push_back({{kResourceIcon, {}}, {i + 1, {}}, 0x0409, 0, image});
  }
  r.push_back({{kResourceGroupIcon, {}}, {{}, u"MAINICON"}, 0x0409, 0, group});
  r.push_back({{kResourceVersion, {}}, {1, {}}, 0x0409, 0,
               MakeVersionInfo({{"CompanyName", "Veltrane"}, {"ProductName", "Quorvix"}}, 1, 0, 0)});
  return r;
}

enum class Behind { Nothing, Section, SymbolTables };

// A program image: headers, .text, .rsrc (when `resources`), and behind it
// what `behind` says.
Bytes Image(bool pe32plus, bool resources, Behind behind) {
  constexpr std::size_t kPe = 0x80, kOptional = kPe + 24;
  const std::uint32_t optionalSize = pe32plus ? 240 : 224;
  const std::size_t directories = kOptional + (pe32plus ? 112 : 96);
  Bytes image(0x400, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, kPe);
  std::memcpy(&image[kPe], "PE\0\0", 4);
  Put16(image, kPe + 4, pe32plus ? 0x8664 : 0x14C);
  Put16(image, kPe + 20, optionalSize);
  Put16(image, kPe + 22, 0x102);
  Put16(image, kOptional, pe32plus ? 0x20B : 0x10B);
  Put32(image, kOptional + 32, 0x1000);
  Put32(image, kOptional + 36, 0x200);
  Put32(image, kOptional + 60, 0x400);
  Put32(image, kOptional + (pe32plus ? 108 : 92), 16);
  const std::size_t table = kOptional + optionalSize;
  std::uint32_t sections = 0, rva = 0x1000;
  auto add = [&](const char* name, const Bytes& data, std::uint32_t virtualSize) {
    const std::size_t h = table + 40 * sections++;
    const std::uint32_t raw = static_cast<std::uint32_t>((data.size() + 0x1FF) & ~std::size_t{0x1FF});
    std::memcpy(&image[h], name, std::strlen(name));
    Put32(image, h + 8, virtualSize);
    Put32(image, h + 12, rva);
    Put32(image, h + 16, raw);
    Put32(image, h + 20, static_cast<std::uint32_t>(image.size()));
    Put32(image, h + 36, 0x40000040);
    image.insert(image.end(), data.begin(), data.end());
    image.resize(image.size() + (raw - data.size()), 0);
    rva += (raw + 0xFFF) & ~0xFFFu;
  };
  Bytes code(0x180);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 13);
  add(".text", code, 0x180);
  if (resources) {
    Put32(image, directories + 16, rva);
    const Bytes tree = WriteResourceSection(StubResources(), rva);
    Put32(image, directories + 20, static_cast<std::uint32_t>(tree.size()));
    add(".rsrc", tree, static_cast<std::uint32_t>(tree.size()));
  }
  if (behind == Behind::Section) add(".reloc", Bytes(0x10, 0xAB), 0x10);
  Put16(image, kPe + 6, sections);
  Put32(image, kOptional + 56, rva);
  if (behind == Behind::SymbolTables) {
    Put32(image, kPe + 12, static_cast<std::uint32_t>(image.size()));
    Put32(image, kPe + 16, 1);
    Bytes symbol(18, 0);
    std::memcpy(symbol.data(), "\0\0\0\0\4\0\0\0", 8);  // its name in the string table
    image.insert(image.end(), symbol.begin(), symbol.end());
    const char strings[] = "\x0E\0\0\0.eh_frame";
    image.insert(image.end(), strings, strings + sizeof strings);
  }
  return image;
}

// The stub that once made the writer write outside its buffer: one section
// claiming the file's first 0x100 bytes, a symbol table making the rest a
// string table, the headers behind it at 0x1000.
Bytes LyingStub() {
  constexpr std::size_t pe = 0x1000, optional = pe + 24, table = optional + 224;
  Bytes image(0x1200, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, pe);
  std::memcpy(&image[pe], "PE\0\0", 4);
  Put16(image, pe + 4, 0x14C);
  Put16(image, pe + 6, 1);
  Put32(image, pe + 12, 0x100);
  Put16(image, pe + 20, 224);
  Put16(image, optional, 0x10B);
  Put32(image, optional + 32, 0x1000);
  Put32(image, optional + 36, 0x200);
  Put32(image, optional + 60, 0x1200);
  Put32(image, optional + 92, 16);
  Put32(image, optional + 96 + 16, 0x1000);
  Put32(image, optional + 96 + 20, 0x10);
  Put32(image, table + 8, 0x100);
  Put32(image, table + 12, 0x1000);
  Put32(image, table + 16, 0x100);
  Put32(image, 0x100, static_cast<std::uint32_t>(image.size() - 0x100));
  return image;
}

Bytes IconFile() {
  Bytes file(6 + 16 * 2, 0);
  Put16(file, 2, 1);
  Put16(file, 4, 2);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const Bytes image = Dib(8u << i);
    Put16(file, 6 + 16 * i + 4, 1);
    Put16(file, 6 + 16 * i + 6, 32);
    Put32(file, 6 + 16 * i + 8, static_cast<std::uint32_t>(image.size()));
    Put32(file, 6 + 16 * i + 12, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  const auto folder = setup::fuzzing::SeedFolder(argc, argv, "resource_seed_writer");
  if (!folder) return 2;
  bool ok = true;
  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"pe32-last.exe", Image(false, true, Behind::Nothing)},
      {"pe32-reloc.exe", Image(false, true, Behind::Section)},
      {"pe32-symbols.exe", Image(false, true, Behind::SymbolTables)},
      {"pe32plus-reloc.exe", Image(true, true, Behind::Section)},
      {"pe32plus-none.exe", Image(true, false, Behind::Nothing)},
      {"lying.exe", LyingStub()},
      {"two-sizes.ico", IconFile()},
      {"version.bin", MakeVersionInfo({{"CompanyName", "Veltrane"}, {"FileDescription", "Quorvix – Setup"}}, 3, 1, 4)},
  };
  for (const auto& seed : seeds) ok = setup::fuzzing::SaveSeed(*folder / seed.name, seed.bytes) && ok;
  return ok ? 0 : 1;
}
