// A small bzip2 writer for tests: builds streams block by block with the
// choices libbz2's compressor never makes (the randomised-block flag, code
// lengths up to 20 bits, six tables, any number of selectors), so that the
// decoders can be compared on them. Slow (a plain rotation sort); meant for
// blocks of up to a few hundred kilobytes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "package/bzip2_block_decoder.h"

extern "C" int BZ2_rNums[512];  // libbz2's table for randomised blocks

namespace setup::package::testing {

// How one block is written.
struct BlockRecipe {
  std::vector<std::uint8_t> data;  // the block's bytes before the first run-length step
  bool randomised = false;
  unsigned groups = 2;             // Huffman tables, 2..6
  bool deepCodes = false;          // codes up to 20 bits long instead of balanced ones
  unsigned extraSelectors = 0;     // selectors stored beyond those used
};

class BitSink {
 public:
  void Put(std::uint64_t value, unsigned count) {
    for (unsigned i = count; i > 0; --i) {
      acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> (i - 1)) & 1));
      if (++used_ == 8) {
        bytes.push_back(acc_);
        acc_ = 0;
        used_ = 0;
      }
    }
  }
  void Flush() {
    if (used_) bytes.push_back(static_cast<std::uint8_t>(acc_ << (8 - used_)));
    used_ = 0;
    acc_ = 0;
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::uint8_t acc_ = 0;
  unsigned used_ = 0;
};

// Code lengths of a complete code for `n` symbols: balanced, or a staircase
// 1, 2, 3, ... and a balanced rest whose longest codes have 20 bits.
inline std::vector<unsigned> CodeLengths(unsigned n, bool deep) {
  auto balanced = [](unsigned count, unsigned base, std::vector<unsigned>& out) {
    unsigned k = 0;
    while ((1u << k) < count) ++k;
    const unsigned shorter = (1u << k) - count;  // symbols of length k-1
    for (unsigned i = 0; i < count; ++i) out.push_back(base + (i < shorter ? k - 1 : k));
  };
  std::vector<unsigned> lengths;
  unsigned stairs = 0;
  if (deep) {
    for (unsigned m = 19; m > 0; --m) {
      if (n <= m + 1) continue;
      unsigned k = 0;
      while ((1u << k) < n - m) ++k;
      if (m + k <= 20) {
        stairs = m;
        break;
      }
    }
  }
  for (unsigned i = 1; i <= stairs; ++i) lengths.push_back(i);
  balanced(n - stairs, stairs, lengths);
  return lengths;
}

// Writes one block (magic to its last symbol) into `out`; returns its CRC.
inline std::uint32_t WriteBlock(const BlockRecipe& recipe, BitSink& out) {
  const std::vector<std::uint8_t>& data = recipe.data;
  // The first run-length step: four equal bytes and a count of up to 251 more.
  std::vector<std::uint8_t> block;
  for (std::size_t i = 0; i < data.size();) {
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == data[i] && run < 255) ++run;
    const std::size_t plain = std::min<std::size_t>(run, 4);
    block.insert(block.end(), plain, data[i]);
    if (run >= 4) block.push_back(static_cast<std::uint8_t>(run - 4));
    i += run;
  }
  if (recipe.randomised) {
    int toGo = 0, at = 0;
    for (std::uint8_t& b : block) {
      if (toGo == 0) {
        toGo = BZ2_rNums[at];
        at = (at + 1) % 512;
      }
      --toGo;
      if (toGo == 1) b ^= 1;
    }
  }
  // The Burrows-Wheeler transform by sorting rotations.
  const std::size_t n = block.size();
  std::vector<std::uint32_t> rows(n);
  std::iota(rows.begin(), rows.end(), 0);
  std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint8_t x = block[(a + k) % n], y = block[(b + k) % n];
      if (x != y) return x < y;
    }
    return false;
  });
  std::uint32_t origPtr = 0;
  std::vector<std::uint8_t> last(n);
  for (std::size_t i = 0; i < n; ++i) {
    last[i] = block[(rows[i] + n - 1) % n];
    if (rows[i] == 0) origPtr = static_cast<std::uint32_t>(i);
  }
  // Move-to-front with runs of zeros as RUNA/RUNB digits.
  bool inUse[256] = {};
  for (std::uint8_t b : block) inUse[b] = true;
  std::uint8_t seq[256];
  unsigned used = 0;
  for (unsigned b = 0; b < 256; ++b)
    if (inUse[b]) seq[b] = static_cast<std::uint8_t>(used++);
  std::vector<std::uint8_t> list(used);
  std::iota(list.begin(), list.end(), 0);
  std::vector<unsigned> symbols;
  std::uint32_t zeros = 0;
  auto flushZeros = [&] {
    if (zeros == 0) return;
    --zeros;
    for (;;) {
      symbols.push_back(zeros & 1);
      if (zeros < 2) break;
      zeros = (zeros - 2) / 2;
    }
    zeros = 0;
  };
  for (std::uint8_t b : last) {
    const unsigned j = static_cast<unsigned>(std::find(list.begin(), list.end(), seq[b]) - list.begin());
    if (j == 0) {
      ++zeros;
      continue;
    }
    flushZeros();
    std::rotate(list.begin(), list.begin() + j, list.begin() + j + 1);
    symbols.push_back(j + 1);
  }
  flushZeros();
  symbols.push_back(used + 1);
  const unsigned alphabet = used + 2;

  // Tables: group g's code lengths are the base lengths turned by g places,
  // so that every table differs.
  const std::vector<unsigned> base = CodeLengths(alphabet, recipe.deepCodes);
  std::vector<std::vector<unsigned>> lengths(recipe.groups), codes(recipe.groups);
  for (unsigned g = 0; g < recipe.groups; ++g) {
    lengths[g].resize(alphabet);
    for (unsigned s = 0; s < alphabet; ++s) lengths[g][s] = base[(s + g) % alphabet];
    codes[g].resize(alphabet);
    unsigned code = 0;
    for (unsigned len = 1; len <= 20; ++len) {
      for (unsigned s = 0; s < alphabet; ++s)
        if (lengths[g][s] == len) codes[g][s] = code++;
      code <<= 1;
    }
  }
  const std::size_t usedSelectors = (symbols.size() + 49) / 50;
  const std::size_t selectorCount = usedSelectors + recipe.extraSelectors;
  std::vector<unsigned> selectors(selectorCount);
  for (std::size_t i = 0; i < selectorCount; ++i) selectors[i] = static_cast<unsigned>((i * 7 + i / 3) % recipe.groups);

  std::uint32_t crc = ~UpdateBzip2Crc(0xFFFFFFFFu, data);
  out.Put(0x314159, 24);
  out.Put(0x265359, 24);
  out.Put(crc, 32);
  out.Put(recipe.randomised ? 1 : 0, 1);
  out.Put(origPtr, 24);
  unsigned ranges = 0;
  for (unsigned i = 0; i < 16; ++i)
    for (unsigned j = 0; j < 16; ++j)
      if (inUse[i * 16 + j]) ranges |= 1u << (15 - i);
  out.Put(ranges, 16);
  for (unsigned i = 0; i < 16; ++i) {
    if (!(ranges & (1u << (15 - i)))) continue;
    unsigned bits = 0;
    for (unsigned j = 0; j < 16; ++j)
      if (inUse[i * 16 + j]) bits |= 1u << (15 - j);
    out.Put(bits, 16);
  }
  out.Put(recipe.groups, 3);
  out.Put(selectorCount, 15);
  std::vector<unsigned> order(recipe.groups);
  std::iota(order.begin(), order.end(), 0);
  for (unsigned g : selectors) {
    const unsigned j = static_cast<unsigned>(std::find(order.begin(), order.end(), g) - order.begin());
    for (unsigned k = 0; k < j; ++k) out.Put(1, 1);
    out.Put(0, 1);
    std::rotate(order.begin(), order.begin() + j, order.begin() + j + 1);
  }
  for (unsigned g = 0; g < recipe.groups; ++g) {
    unsigned curr = lengths[g][0];
    out.Put(curr, 5);
    for (unsigned s = 0; s < alphabet; ++s) {
      for (; curr < lengths[g][s]; ++curr) out.Put(2, 2);
      for (; curr > lengths[g][s]; --curr) out.Put(3, 2);
      out.Put(0, 1);
    }
  }
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const unsigned g = selectors[i / 50];
    out.Put(codes[g][symbols[i]], lengths[g][symbols[i]]);
  }
  return crc;
}

// A whole stream of the given blocks at block size `level`.
inline std::vector<std::uint8_t> WriteStream(const std::vector<BlockRecipe>& blocks, unsigned level) {
  BitSink out;
  out.Put('B', 8);
  out.Put('Z', 8);
  out.Put('h', 8);
  out.Put('0' + level, 8);
  std::uint32_t combined = 0;
  for (const BlockRecipe& b : blocks) {
    const std::uint32_t crc = WriteBlock(b, out);
    combined = ((combined << 1) | (combined >> 31)) ^ crc;
  }
  out.Put(0x177245, 24);
  out.Put(0x385090, 24);
  out.Put(combined, 32);
  out.Flush();
  return out.bytes;
}

}  // namespace setup::package::testing
