// Writes a seed corpus for bzip2_parallel_fuzzer into a folder: bzip2
// streams with 100k blocks (one block, several blocks, an empty stream, a
// run of one byte, text), damaged ones (cut short, a flipped bit in a
// later block, bytes behind the end), and runs of small streams one behind
// the other, as a package's files (among them a stream whose used-bytes
// bitmap spells a block magic, and a damaged one).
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

// Bytes of the 20 values whose used-bytes bitmaps (ranges 0x00, 0x10, 0x20)
// read 0x3141 0x5926 0x5359, the block magic, inside every block's header.
std::vector<std::uint8_t> MagicInItsBitmap(std::size_t size) {
  const std::uint8_t used[] = {2, 3, 7, 9, 15, 17, 19, 20, 23, 26, 29, 30, 33, 35, 38, 39, 41, 43, 44, 47};
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = used[(i * 7 + i / 13) % sizeof used];
  return data;
}

std::vector<std::uint8_t> Joined(const std::vector<std::vector<std::uint8_t>>& streams) {
  std::vector<std::uint8_t> all;
  for (const auto& stream : streams) all.insert(all.end(), stream.begin(), stream.end());
  return all;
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
  std::vector<std::uint8_t> damagedSmall = Compress(Lines(3000));
  damagedSmall[damagedSmall.size() / 2] ^= 0x08;
  const std::vector<std::uint8_t> files = Joined({Compress(Lines(2000)), Compress({}), Compress(MagicInItsBitmap(4000)),
                                                  Compress(Lines(120000)), Compress(std::vector<std::uint8_t>(900, 'y'))});
  const std::vector<std::uint8_t> damagedFiles =
      Joined({Compress(Lines(1500)), Compress(Lines(2500)), damagedSmall, Compress(Lines(1000))});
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
      {"files", files},
      {"files-damaged", damagedFiles},
  };
  for (const Seed& seed : seeds) {
    if (!setup::fuzzing::SaveSeed(folder / (std::string(seed.name) + ".bz2"), seed.bytes)) return 1;
  }
  return 0;
}
