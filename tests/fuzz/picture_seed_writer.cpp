// Writes a seed corpus for jpeg_picture_fuzzer into a folder: small JPEG
// pictures of every kind the decoder meets (baseline, progressive, grey,
// CMYK, full-colour, restart markers, arithmetic coding) and hostile ones
// (a frame header claiming a huge size, a picture cut short).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg_support.h"

namespace {

using setup::testing::JpegStyle;
using setup::testing::MakeJpeg;

bool Save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_seed_writer FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::vector<std::uint8_t> cut = MakeJpeg(40, 30);
  cut.resize(cut.size() / 2);
  struct Seed {
    const char* name;
    std::vector<std::uint8_t> jpeg;
  };
  const Seed seeds[] = {
      {"baseline", MakeJpeg(16, 16)},
      {"baseline-odd", MakeJpeg(37, 23)},
      {"progressive", MakeJpeg(32, 24, {.progressive = true})},
      {"grey", MakeJpeg(24, 16, {.components = 1})},
      {"grey-progressive", MakeJpeg(24, 16, {.components = 1, .progressive = true})},
      {"cmyk", MakeJpeg(16, 16, {.components = 4})},
      {"full-colour", MakeJpeg(16, 16, {.fullChroma = true})},
      {"restart", MakeJpeg(32, 32, {.restartRows = 1})},
      {"arithmetic", MakeJpeg(16, 16, {.arithmetic = true})},
      {"arithmetic-progressive", MakeJpeg(16, 16, {.progressive = true, .arithmetic = true})},
      {"huge-frame", setup::testing::WithFrameSize(MakeJpeg(8, 8), 32769, 32768)},
      {"cut", cut},
  };
  for (const Seed& seed : seeds) {
    if (!Save(folder / (std::string(seed.name) + ".jpg"), seed.jpeg)) return 1;
  }
  return 0;
}
