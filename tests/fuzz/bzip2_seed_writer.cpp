// Writes a seed corpus for bzip2_parallel_fuzzer into a folder: bzip2
// streams with 100k blocks (one block, several blocks, an empty stream, a
// run of one byte, text), and damaged ones (cut short, a flipped bit in a
// later block, bytes behind the end).
#include <bzlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "seed_folder.h"

namespace {

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data) {
  unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
  std::vector<std::uint8_t> out(size);
  char none = 0;  // libbz2 wants a source address even for no bytes
  char* source = data.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(data.data()));
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, source,
                               static_cast<unsigned>(data.size()), 1, 0, 0) != BZ_OK) {
    std::fprintf(stderr, "bzip2 compression failed\n");
    std::exit(1);
  }
  out.resize(size);
  return out;
}

// Text-like bytes that compress well but not to nothing: several 100k
// blocks stay a few kilobytes.
std::vector<std::uint8_t> Lines(std::size_t size) {
  std::vector<std::uint8_t> data;
  for (unsigned i = 0; data.size() < size; ++i) {
    const std::string line = "line " + std::to_string(i % 97) + " of the seed, value " + std::to_string(i * 7 % 13) + "\n";
    data.insert(data.end(), line.begin(), line.end());
  }
  data.resize(size);
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> corpus = setup::fuzzing::SeedFolder(argc, argv, "bzip2_seed_writer");
  if (!corpus) return 2;
  const std::filesystem::path& folder = *corpus;
  const std::vector<std::uint8_t> blocks = Compress(Lines(350000));  // four 100k blocks
  std::vector<std::uint8_t> cut = blocks;
  cut.resize(cut.size() * 3 / 4);
  std::vector<std::uint8_t> flipped = blocks;
  flipped[flipped.size() * 2 / 3] ^= 0x10;
  std::vector<std::uint8_t> trailing = blocks;
  trailing.push_back(0);
  struct Seed {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Seed seeds[] = {
      {"empty", Compress({})},
      {"one-block", Compress(Lines(5000))},
      {"run", Compress(std::vector<std::uint8_t>(250000, 'x'))},
      {"blocks", blocks},
      {"cut", cut},
      {"flipped", flipped},
      {"trailing", trailing},
  };
  for (const Seed& seed : seeds) {
    if (!setup::fuzzing::SaveSeed(folder / (std::string(seed.name) + ".bz2"), seed.bytes)) return 1;
  }
  return 0;
}
