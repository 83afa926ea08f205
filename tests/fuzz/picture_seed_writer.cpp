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
#include "seed_folder.h"

namespace {

using setup::testing::JpegStyle;
using setup::testing::MakeJpeg;

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> corpus = setup::fuzzing::SeedFolder(argc, argv, "picture_seed_writer");
  if (!corpus) return 2;
  const std::filesystem::path& folder = *corpus;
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
    if (!setup::fuzzing::SaveSeed(folder / (std::string(seed.name) + ".jpg"), seed.jpeg)) return 1;
  }
  return 0;
}
