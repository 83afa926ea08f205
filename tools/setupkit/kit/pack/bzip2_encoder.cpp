// The builder's bzip2 encoder (see the header for the method).
#include "kit/pack/bzip2_encoder.h"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"
#include "package/bzip2_block_decoder.h"
#include "package/bzip2_blocks.h"

namespace setupkit {

namespace {

constexpr unsigned kGroupSize = 50;
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kMaxAlphabet = 258;
constexpr unsigned kMaxCodeLength = 17;
constexpr unsigned kRefinements = 4;
constexpr std::uint16_t kRunA = 0;
constexpr std::uint16_t kRunB = 1;

// Bits written most significant first into a byte vector.
class BitWriter {
 public:
  BitWriter(std::vector<std::uint8_t>& out, std::uint64_t& buffer, unsigned& count)
      : out_(out), bufferRef_(buffer), countRef_(count), buffer_(buffer), count_(count) {}
  ~BitWriter() {
    bufferRef_ = buffer_;
    countRef_ = count_;
  }
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // Writes the low `count` (at most 32) bits of `value`.
  void Put(std::uint32_t value, unsigned count) {
    buffer_ = (buffer_ << count) | value;
    count_ += count;
    if (count_ >= 32) {
      count_ -= 32;
      const auto word = static_cast<std::uint32_t>(buffer_ >> count_);
      const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                     static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
      out_.insert(out_.end(), bytes, bytes + 4);
    }
  }
  // Writes the low 48 bits of `value`.
  void Put48(std::uint64_t value) {
    Put(static_cast<std::uint32_t>(value >> 24), 24);
    Put(static_cast<std::uint32_t>(value & 0xFFFFFF), 24);
  }
  // Writes the bits so far padded with zeros to a whole byte.
  void Flush() {
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(buffer_ >> count_));
    }
    if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_ << (8 - count_)));
    count_ = 0;
    buffer_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t& bufferRef_;
  unsigned& countRef_;
  std::uint64_t buffer_;
  unsigned count_;
};

// Huffman code lengths for the symbol counts `freq[0..alphabet)`, none
// longer than kMaxCodeLength; every symbol gets a code (an unused one as
// if seen once), so that the code is complete.
void MakeCodeLengths(const std::uint32_t* freq, unsigned alphabet, std::uint8_t* lengths) {
  std::array<std::uint32_t, kMaxAlphabet> weight;
  for (unsigned v = 0; v < alphabet; ++v) weight[v] = std::max<std::uint32_t>(freq[v], 1);
  for (;;) {
    // Two queues: the leaves by weight, and the merged nodes, which come out
    // in order of weight by themselves.
    std::array<std::uint16_t, kMaxAlphabet> leaves;
    std::iota(leaves.begin(), leaves.begin() + alphabet, std::uint16_t{0});
    std::stable_sort(leaves.begin(), leaves.begin() + alphabet,
                     [&](std::uint16_t a, std::uint16_t b) { return weight[a] < weight[b]; });
    // Nodes 0..alphabet-1 are the leaves, the others merged ones.
    std::array<std::uint64_t, 2 * kMaxAlphabet> nodeWeight;
    std::array<std::uint16_t, 2 * kMaxAlphabet> parent;
    for (unsigned v = 0; v < alphabet; ++v) nodeWeight[v] = weight[v];
    unsigned nextLeaf = 0, nextMerged = alphabet, made = alphabet;
    auto take = [&]() -> unsigned {
      if (nextLeaf < alphabet && (nextMerged == made || nodeWeight[leaves[nextLeaf]] <= nodeWeight[nextMerged])) {
        return leaves[nextLeaf++];
      }
      return nextMerged++;
    };
    for (unsigned merges = 0; merges + 1 < alphabet; ++merges) {
      const unsigned a = take(), b = take();
      nodeWeight[made] = nodeWeight[a] + nodeWeight[b];
      parent[a] = parent[b] = static_cast<std::uint16_t>(made);
      ++made;
    }
    // Depths: the root is the last node made; parents are made after children.
    std::array<std::uint8_t, 2 * kMaxAlphabet> depth;
    if (made == 0) return;
    depth[made - 1] = 0;
    bool tooLong = false;
    for (unsigned n = made - 1; n-- > 0;) {
      depth[n] = static_cast<std::uint8_t>(std::min<unsigned>(depth[parent[n]] + 1u, 255u));
    }
    for (unsigned v = 0; v < alphabet; ++v) {
      lengths[v] = depth[v];
      if (depth[v] > kMaxCodeLength) tooLong = true;
    }
    if (!tooLong) return;
    // Flatten the counts and build again, as bzip2 encoders do.
    for (unsigned v = 0; v < alphabet; ++v) weight[v] = 1 + weight[v] / 2;
  }
}

// The start of the smallest rotation of `s[0..n)`, and whether `s` is a
// piece repeated (two different rotations equal each other).
struct SmallestRotation {
  std::uint32_t start = 0;
  std::uint32_t sameAs = 0;  // another start of the same rotation when repeated
  bool repeated = false;
};

SmallestRotation FindSmallestRotation(const std::uint8_t* s, std::uint32_t n) {
  std::uint32_t i = 0, j = 1, k = 0;
  auto at = [&](std::uint32_t p) { return s[p < n ? p : p - n]; };
  while (i < n && j < n && k < n) {
    const std::uint8_t a = at(i + k), b = at(j + k);
    if (a == b) {
      ++k;
      continue;
    }
    if (a > b) {
      i += k + 1;
    } else {
      j += k + 1;
    }
    if (i == j) ++j;
    k = 0;
  }
  if (k >= n) return {std::min(i, j), std::max(i, j), true};
  return {std::min(i, j), 0, false};
}

// The block sorted: the last bytes of its rotations in order, which bytes
// it uses and the row of its own first rotation.
struct SortedBlock {
  std::uint32_t origPtr = 0;
  bool inUse[256] = {};
};

// Sorts the rotations of `s[0..n)` into `last`, with `rotated` and
// `suffixes` (n each) to work in.
SortedBlock SortBlock(const std::uint8_t* s, std::uint32_t n, std::uint8_t* rotated, std::int32_t* suffixes,
                      std::uint8_t* last) {
  // Turned to its smallest rotation u, the block is a Lyndon word or a
  // power of one (w repeated m times). For a Lyndon word the suffixes sort
  // as the rotations do; for a power, the rotations are w's, each m times.
  const SmallestRotation smallest = FindSmallestRotation(s, n);
  std::uint8_t* u = rotated;
  std::memcpy(u, s + smallest.start, n - smallest.start);
  std::memcpy(u + (n - smallest.start), s, smallest.start);
  std::uint32_t period = n;
  if (smallest.repeated) {
    // The smallest period divides both n and the distance of two equal
    // rotations: try the divisors of their greatest common divisor.
    const std::uint32_t g = std::gcd(n, smallest.sameAs - smallest.start);
    for (std::uint32_t d = 1; d <= g; ++d) {
      if (g % d == 0 && std::memcmp(u, u + d, n - d) == 0) {
        period = d;
        break;
      }
    }
  }
  const std::uint32_t copies = n / period;
  std::int32_t* sa = suffixes;
  if (period == 1) {
    sa[0] = 0;
  } else if (divsufsort(u, sa, static_cast<std::int32_t>(period)) != 0) {
    throw KitError(codes::kBuildFailed, "bzip2: out of memory");
  }
  // The input's own first rotation begins in u at (n - start) % n.
  const std::uint32_t origin = ((n - smallest.start) % n) % period;
  std::uint32_t originRow = 0;
  SortedBlock sorted;
  for (std::uint32_t r = 0; r < period; ++r) {
    const auto p = static_cast<std::uint32_t>(sa[r]);
    if (p == origin) originRow = r;
    const std::uint8_t c = u[p == 0 ? period - 1 : p - 1];
    sorted.inUse[c] = true;
    if (copies == 1) {
      last[r] = c;
    } else {
      std::memset(last + std::size_t{r} * copies, c, copies);
    }
  }
  sorted.origPtr = originRow * copies;
  return sorted;
}

// The move-to-front values of a sorted block with their counts.
struct MtfValues {
  std::uint32_t count = 0;                // values in `mtf`, the end of block included
  unsigned alphabet = 0;                  // the used bytes, the two run symbols and the end of block
  std::uint32_t freq[kMaxAlphabet] = {};  // how often each value occurs
};

// Codes `last[0..n)` into `mtf` (n + 1 values at most): each byte by its
// place in the list of recently used ones, runs of zeros in bijective base
// two, then the end of the block.
MtfValues MoveToFront(const std::uint8_t* last, std::uint32_t n, const bool (&inUse)[256], std::uint16_t* mtf) {
  std::uint8_t toSeq[256];
  unsigned inUseCount = 0;
  for (unsigned c = 0; c < 256; ++c) {
    if (inUse[c]) toSeq[c] = static_cast<std::uint8_t>(inUseCount++);
  }
  MtfValues values;
  values.alphabet = inUseCount + 2;
  const auto endOfBlock = static_cast<std::uint16_t>(inUseCount + 1);
  std::uint8_t order[256];
  for (unsigned c = 0; c < inUseCount; ++c) order[c] = static_cast<std::uint8_t>(c);
  std::uint32_t* freq = values.freq;
  std::uint32_t count = 0;
  std::uint32_t zeros = 0;
  auto putZeros = [&]() {
    // Bijective base two: RUNA is one, RUNB two, least significant first.
    std::uint32_t z = zeros - 1;
    for (;;) {
      const std::uint16_t v = (z & 1) ? kRunB : kRunA;
      mtf[count++] = v;
      ++freq[v];
      if (z < 2) break;
      z = (z - 2) / 2;
    }
    zeros = 0;
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t c = toSeq[last[i]];
    if (order[0] == c) {
      ++zeros;
      continue;
    }
    if (zeros > 0) putZeros();
    // Find c's place and shift what lies before it up by one: near places
    // by hand, as most are, far ones with the library's block moves.
    unsigned j = 1;
    std::uint8_t moving = order[0];
    while (j < 8) {
      const std::uint8_t here = order[j];
      order[j] = moving;
      if (here == c) break;
      moving = here;
      ++j;
    }
    if (j == 8) {
      const auto far = static_cast<unsigned>(
          static_cast<const std::uint8_t*>(std::memchr(order + 8, c, inUseCount - 8)) - order);
      std::memmove(order + 9, order + 8, far - 8);
      order[8] = moving;
      j = far;
    }
    order[0] = c;
    const auto v = static_cast<std::uint16_t>(j + 1);
    mtf[count++] = v;
    ++freq[v];
  }
  if (zeros > 0) putZeros();
  mtf[count++] = endOfBlock;
  ++freq[endOfBlock];
  values.count = count;
  return values;
}

// The Huffman tables of a block and which one codes each group of 50 values.
struct HuffmanTables {
  unsigned groups = 0;  // tables, 2 to 6
  std::uint8_t lengths[kMaxGroups][kMaxAlphabet];
  std::uint32_t codes[kMaxGroups][kMaxAlphabet];
  std::vector<std::uint8_t> selectors;
};

// The first code lengths of `tables.groups` tables: each cheap for a run of
// symbols holding about an equal share of the values.
void StartTables(const MtfValues& values, HuffmanTables& tables) {
  const unsigned groups = tables.groups;
  const unsigned alphabet = values.alphabet;
  const std::uint32_t* freq = values.freq;
  std::uint32_t remaining = values.count;
  unsigned first = 0;
  for (unsigned left = groups; left > 0; --left) {
    const std::uint32_t target = remaining / left;
    std::uint32_t taken = 0;
    int end = static_cast<int>(first) - 1;
    while (taken < target && end < static_cast<int>(alphabet) - 1) {
      ++end;
      taken += freq[end];
    }
    if (end > static_cast<int>(first) && left != groups && left != 1 && (groups - left) % 2 == 1) {
      taken -= freq[end];
      --end;
    }
    for (unsigned v = 0; v < alphabet; ++v) {
      tables.lengths[left - 1][v] =
          (static_cast<int>(v) >= static_cast<int>(first) && static_cast<int>(v) <= end) ? 0 : 15;
    }
    first = static_cast<unsigned>(end + 1);
    remaining -= taken;
  }
}

// One refinement: each group takes the table that codes it shortest, and
// each table is made anew from the groups that took it.
void RefineTables(const std::uint16_t* mtf, const MtfValues& values, HuffmanTables& tables) {
  const unsigned groups = tables.groups;
  const unsigned alphabet = values.alphabet;
  const std::uint32_t count = values.count;
  const auto selectorCount = static_cast<std::uint32_t>(tables.selectors.size());
  // Every table's cost of a group, summed at once: six 10-bit fields (a
  // group costs at most 50 * 17 bits).
  std::uint64_t packed[kMaxAlphabet];
  for (unsigned v = 0; v < alphabet; ++v) {
    std::uint64_t p = 0;
    for (unsigned t = 0; t < groups; ++t) p |= std::uint64_t{tables.lengths[t][v]} << (10 * t);
    packed[v] = p;
  }
  std::uint32_t tableFreq[kMaxGroups][kMaxAlphabet] = {};
  for (std::uint32_t g = 0; g < selectorCount; ++g) {
    const std::uint32_t from = g * kGroupSize, to = std::min(count, from + kGroupSize);
    std::uint64_t cost = 0;
    for (std::uint32_t i = from; i < to; ++i) cost += packed[mtf[i]];
    unsigned best = 0;
    std::uint32_t bestCost = static_cast<std::uint32_t>(cost & 0x3FF);
    for (unsigned t = 1; t < groups; ++t) {
      const auto c = static_cast<std::uint32_t>((cost >> (10 * t)) & 0x3FF);
      if (c < bestCost) {
        bestCost = c;
        best = t;
      }
    }
    tables.selectors[g] = static_cast<std::uint8_t>(best);
    std::uint32_t* f = tableFreq[best];
    for (std::uint32_t i = from; i < to; ++i) ++f[mtf[i]];
  }
  for (unsigned t = 0; t < groups; ++t) MakeCodeLengths(tableFreq[t], alphabet, tables.lengths[t]);
}

// The tables for the values `mtf`, refined kRefinements times, with their
// canonical codes.
void MakeTables(const std::uint16_t* mtf, const MtfValues& values, HuffmanTables& tables) {
  const std::uint32_t count = values.count;
  tables.groups = count < 200 ? 2 : count < 600 ? 3 : count < 1200 ? 4 : count < 2400 ? 5 : 6;
  StartTables(values, tables);
  tables.selectors.assign((count + kGroupSize - 1) / kGroupSize, 0);
  for (unsigned pass = 0; pass < kRefinements; ++pass) RefineTables(mtf, values, tables);
  for (unsigned t = 0; t < tables.groups; ++t) {
    std::uint32_t code = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
      for (unsigned v = 0; v < values.alphabet; ++v) {
        if (tables.lengths[t][v] == len) tables.codes[t][v] = code++;
      }
      code <<= 1;
    }
  }
}

// The block's header: its magic, CRC, the sorted block's origin and the map
// of the bytes it uses.
void WriteBlockHeader(BitWriter& bits, std::uint32_t crc, const SortedBlock& sorted) {
  bits.Put48(setup::package::kBzip2BlockMagic);
  bits.Put(crc, 32);
  bits.Put(0, 1);  // not randomised
  bits.Put(sorted.origPtr, 24);
  std::uint32_t used16 = 0;
  for (unsigned h = 0; h < 16; ++h) {
    for (unsigned c = 0; c < 16; ++c) {
      if (sorted.inUse[h * 16 + c]) used16 |= 1u << (15 - h);
    }
  }
  bits.Put(used16, 16);
  for (unsigned h = 0; h < 16; ++h) {
    if (!(used16 & (1u << (15 - h)))) continue;
    std::uint32_t word = 0;
    for (unsigned c = 0; c < 16; ++c) {
      if (sorted.inUse[h * 16 + c]) word |= 1u << (15 - c);
    }
    bits.Put(word, 16);
  }
}

// The tables: their number, the selectors move-to-front coded, and each
// table's code lengths as steps from the one before.
void WriteTables(BitWriter& bits, const HuffmanTables& tables, unsigned alphabet) {
  const unsigned groups = tables.groups;
  const auto selectorCount = static_cast<std::uint32_t>(tables.selectors.size());
  bits.Put(groups, 3);
  bits.Put(selectorCount, 15);
  std::uint8_t tableOrder[kMaxGroups];
  for (unsigned t = 0; t < groups; ++t) tableOrder[t] = static_cast<std::uint8_t>(t);
  for (std::uint32_t g = 0; g < selectorCount; ++g) {
    const std::uint8_t sel = tables.selectors[g];
    unsigned j = 0;
    while (tableOrder[j] != sel) ++j;
    for (unsigned k = j; k > 0; --k) tableOrder[k] = tableOrder[k - 1];
    tableOrder[0] = sel;
    // j ones and a zero.
    bits.Put(((1u << j) - 1) << 1, j + 1);
  }
  for (unsigned t = 0; t < groups; ++t) {
    unsigned current = tables.lengths[t][0];
    bits.Put(current, 5);
    for (unsigned v = 0; v < alphabet; ++v) {
      while (current < tables.lengths[t][v]) {
        bits.Put(2, 2);
        ++current;
      }
      while (current > tables.lengths[t][v]) {
        bits.Put(3, 2);
        --current;
      }
      bits.Put(0, 1);
    }
  }
}

// The values, each group of 50 with its table's codes.
void WriteValues(BitWriter& bits, const HuffmanTables& tables, const std::uint16_t* mtf, std::uint32_t count) {
  const auto selectorCount = static_cast<std::uint32_t>(tables.selectors.size());
  for (std::uint32_t g = 0; g < selectorCount; ++g) {
    const std::uint32_t from = g * kGroupSize, to = std::min(count, from + kGroupSize);
    const std::uint8_t* len = tables.lengths[tables.selectors[g]];
    const std::uint32_t* code = tables.codes[tables.selectors[g]];
    for (std::uint32_t i = from; i < to; ++i) bits.Put(code[mtf[i]], len[mtf[i]]);
  }
}

}  // namespace

// The block and the buffers its coding needs, made once per encoder and
// never cleared (every byte is written before it is read), so that only the
// pages a block uses are ever touched.
struct Bzip2StreamEncoder::Work {
  explicit Work(std::size_t capacity)
      : block(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)),
        rotated(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)),
        last(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)),
        suffixes(std::make_unique_for_overwrite<std::int32_t[]>(capacity)),
        mtf(std::make_unique_for_overwrite<std::uint16_t[]>(capacity + 1)) {}
  std::unique_ptr<std::uint8_t[]> block;     // the run-length coded block
  std::unique_ptr<std::uint8_t[]> rotated;   // the block turned to its smallest rotation
  std::unique_ptr<std::uint8_t[]> last;      // the sorted rotations' last bytes
  std::unique_ptr<std::int32_t[]> suffixes;  // the suffix order
  std::unique_ptr<std::uint16_t[]> mtf;      // move-to-front values with zero runs coded
  HuffmanTables tables;                      // the block's tables, kept for their selectors' room
};

Bzip2StreamEncoder::Bzip2StreamEncoder(int blockSize)
    : blockSize_(blockSize), fill_(blockSize >= 1 && blockSize <= 9 ? blockSize : 1) {
  if (blockSize < 1 || blockSize > 9)
    throw KitError(codes::kBuildFailed, "bzip2: block size " + std::to_string(blockSize) + " is not 1..9");
}

Bzip2StreamEncoder::~Bzip2StreamEncoder() = default;

void Bzip2StreamEncoder::Feed(std::span<const std::uint8_t> in, bool finish, std::vector<std::uint8_t>& out) {
  if (!work_) {
    try {
      work_ = std::make_unique<Work>(fill_.capacity());
    } catch (const std::bad_alloc&) {
      throw KitError(codes::kBuildFailed, "bzip2: out of memory");
    }
  }
  if (!started_) {
    BitWriter bits(out, bitBuffer_, bitCount_);
    bits.Put('B', 8);
    bits.Put('Z', 8);
    bits.Put('h', 8);
    bits.Put(static_cast<std::uint32_t>('0' + blockSize_), 8);
    started_ = true;
  }
  // The block holds the input from its first byte up to the byte that
  // starts the next one: the CRC covers that.
  std::uint8_t* const block = work_->block.get();
  const auto addRun = [block](std::uint8_t b, std::uint32_t length, std::uint32_t at) {
    std::uint8_t* to = block + at;
    if (length < 4) {
      for (std::uint32_t r = 0; r < length; ++r) to[r] = b;
    } else {
      to[0] = to[1] = to[2] = to[3] = b;
      to[4] = static_cast<std::uint8_t>(length - 4);
    }
  };
  std::size_t crcFrom = 0;
  fill_.Feed(in, addRun, [&](std::size_t i, std::uint32_t filled) {
    blockCrc_ = setup::package::UpdateBzip2Crc(blockCrc_, in.subspan(crcFrom, i - crcFrom));
    crcFrom = i;
    EndBlock(filled, out);
  });
  blockCrc_ = setup::package::UpdateBzip2Crc(blockCrc_, in.subspan(crcFrom));
  if (!finish) return;
  if (const std::uint32_t filled = fill_.Finish(addRun); filled > 0) EndBlock(filled, out);
  BitWriter bits(out, bitBuffer_, bitCount_);
  bits.Put48(setup::package::kBzip2EndMagic);
  bits.Put(combinedCrc_, 32);
  bits.Flush();
  blockCrc_ = 0xFFFFFFFFu;
  combinedCrc_ = 0;
  started_ = false;
}

void Bzip2StreamEncoder::EndBlock(std::uint32_t n, std::vector<std::uint8_t>& out) {
  Work& w = *work_;
  const std::uint32_t crc = ~blockCrc_;
  combinedCrc_ = setup::package::CombineBlockCrc(combinedCrc_, crc);
  blockCrc_ = 0xFFFFFFFFu;

  const SortedBlock sorted = SortBlock(w.block.get(), n, w.rotated.get(), w.suffixes.get(), w.last.get());
  const MtfValues values = MoveToFront(w.last.get(), n, sorted.inUse, w.mtf.get());
  MakeTables(w.mtf.get(), values, w.tables);
  BitWriter bits(out, bitBuffer_, bitCount_);
  WriteBlockHeader(bits, crc, sorted);
  WriteTables(bits, w.tables, values.alphabet);
  WriteValues(bits, w.tables, w.mtf.get(), values.count);
}

}  // namespace setupkit
