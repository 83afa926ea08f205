// The fast single-block bzip2 decoder: bit reading, Huffman tables,
// move-to-front, the inverse transform along many chains at once, and the
// final run-length step with the CRC. This file is compiled for speed even
// in size-optimised builds, and its loops call no library functions; each
// hot loop is a function of its own, kept out of line and aligned, so that
// changes elsewhere do not move it.
#include "package/bzip2_block_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace setup::package {
namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359ull;
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kMaxAlphabet = 258;
constexpr unsigned kMaxSelectors = 18002;  // 2 + 900000 / 50, as libbz2 keeps
constexpr unsigned kGroupSize = 50;
constexpr unsigned kMaxCodeLength = 20;
constexpr unsigned kFastBits = 10;
constexpr unsigned kBatchGroups = 64;  // groups of Huffman codes decoded ahead
constexpr unsigned kBatchSymbols = kBatchGroups * kGroupSize;
constexpr std::uint32_t kMaxRunStep = 2u * 1024 * 1024;  // libbz2's bound on a run's digit weight

// The inverse transform.
constexpr unsigned kLanes = 16;           // chains walked side by side
constexpr unsigned kMaxChains = 64;       // chains per block (starting rows)
constexpr std::size_t kChunk = 4096;      // output bytes a chain claims at once
constexpr std::uint32_t kStartFlag = 0x80000000u;  // marks a chain's starting row in tt
constexpr std::uint32_t kValueMask = 0x7FFFFFFFu;
// The bytes buffer's room behind the block takes a batch's bytes past the
// block's limit (refused after the batch), each with a run of up to 8 before
// it, and the word a run's end overshoots.
static_assert(kMaxChains * kChunk >= kBatchSymbols * 9 + 8);

// --- CRC ---------------------------------------------------------------------

// kCrc[k][b]: the CRC of byte b followed by k zero bytes; 16 tables take
// 16 bytes a step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 16; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

// a * b modulo the CRC's polynomial (most significant bit first).
constexpr std::uint32_t CrcMultiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (int i = 31; i >= 0; --i) {
    product = (product << 1) ^ ((product & 0x80000000u) ? 0x04C11DB7u : 0);
    if ((b >> i) & 1) product ^= a;
  }
  return product;
}

// Two lanes of kCrcLane bytes are taken side by side, so that their steps
// overlap; the first lane's CRC is then moved past the second's bytes.
// kCrcSkip[k][b]: byte b at byte k of the CRC register, moved past kCrcLane
// zero bytes (multiplied by x^(8 * kCrcLane)).
constexpr std::size_t kCrcLane = 4096;
using CrcSkipTables = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr CrcSkipTables MakeCrcSkipTables() {
  std::uint32_t skip = 2;  // x
  for (std::size_t bits = 1; bits < 8 * kCrcLane; bits *= 2) skip = CrcMultiply(skip, skip);
  CrcSkipTables t{};
  for (std::uint32_t k = 0; k < 4; ++k)
    for (std::uint32_t b = 0; b < 256; ++b) t[k][b] = CrcMultiply(b << (8 * k), skip);
  return t;
}
constexpr CrcSkipTables kCrcSkip = MakeCrcSkipTables();
static_assert((8 * kCrcLane & (8 * kCrcLane - 1)) == 0, "the skip is made by squaring");

inline std::uint32_t LoadBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// --- bits --------------------------------------------------------------------

// Reads bits most significant first from a byte range; bits past its end
// read as 0 (the caller checks where the block ended).
class BitReader {
 public:
  BitReader(std::span<const std::uint8_t> data, std::uint64_t bit)
      : data_(data.data()), size_(data.size()), next_(static_cast<std::size_t>(bit / 8)) {
    Refill();
    Skip(static_cast<unsigned>(bit % 8));
  }

  // Makes at least 57 bits available.
  inline void Refill() {
    if (count_ > 56) return;
    Top();
  }
  // The same without the early return: fills the buffer up to 56..63 bits.
  inline void Top() {
    if (next_ + 8 <= size_) {
      // The bits below the new count are the following bytes' own bits, so
      // loading them again later changes nothing.
      buffer_ |= LoadBigEndian64(data_ + next_) >> count_;
      next_ += (63 - count_) >> 3;
      count_ |= 56;
    } else {
      while (count_ <= 56) {
        const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
        buffer_ |= byte << (56 - count_);
        ++next_;
        count_ += 8;
      }
    }
  }
  // The next `n` (1..32) bits without taking them; needs n bits available.
  inline std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(buffer_ >> (64 - n)); }
  inline std::uint64_t Window() const { return buffer_; }
  inline void Skip(unsigned n) {
    buffer_ <<= (n & 63);
    count_ -= n;
  }
  // Takes `n` (1..32) bits.
  inline std::uint32_t Get(unsigned n) {
    Refill();
    const std::uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // The bit position of the next bit to take.
  std::uint64_t Position() const { return static_cast<std::uint64_t>(next_) * 8 - count_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_;          // the next byte to load
  std::uint64_t buffer_ = 0;  // bits to take, from the top
  unsigned count_ = 0;        // how many
};

// --- Huffman codes -------------------------------------------------------------

// One canonical Huffman code: codes of up to 10 bits decode by one lookup,
// longer ones and the end of block's by the left-aligned limits of each
// length (so that the fast path needs no test for the end).
struct HuffmanTable {
  std::uint16_t fast[1u << kFastBits];          // symbol << 6 | length; length 0: the slow way
  std::uint32_t limit[kMaxCodeLength + 1];      // codes of length <= L lie below limit[L] (20-bit, left-aligned)
  std::uint32_t first[kMaxCodeLength + 1];      // the first code of each length
  std::uint16_t offset[kMaxCodeLength + 1];     // where each length's symbols start in `symbols`
  std::uint16_t symbols[kMaxAlphabet];          // sorted by length, then value
  unsigned maxLength = 0;
  unsigned alphabet = 0;

  // Builds the table from the code lengths (each 1..20). False unless the
  // code is complete: an incomplete or over-full code is left to libbz2.
  bool Build(const std::uint8_t* lengths, unsigned alphabetSize) {
    alphabet = alphabetSize;
    unsigned count[kMaxCodeLength + 1] = {};
    std::uint32_t kraft = 0;
    maxLength = 0;
    for (unsigned s = 0; s < alphabetSize; ++s) {
      const unsigned len = lengths[s];
      if (len < 1 || len > kMaxCodeLength) return false;
      ++count[len];
      kraft += 1u << (kMaxCodeLength - len);
      maxLength = std::max(maxLength, len);
    }
    if (kraft != (1u << kMaxCodeLength)) return false;
    std::uint32_t code = 0;
    unsigned at = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
      first[len] = code;
      offset[len] = static_cast<std::uint16_t>(at);
      code += count[len];
      limit[len] = code << (kMaxCodeLength - len);
      code <<= 1;
      at += count[len];
    }
    unsigned fill[kMaxCodeLength + 1];
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) fill[len] = offset[len];
    for (unsigned s = 0; s < alphabetSize; ++s) symbols[fill[lengths[s]]++] = static_cast<std::uint16_t>(s);
    std::memset(fast, 0, sizeof fast);
    for (unsigned len = 1; len <= kFastBits; ++len) {
      for (unsigned k = 0; k < count[len]; ++k) {
        if (symbols[offset[len] + k] == alphabetSize - 1) continue;  // end of block: the slow way
        const std::uint32_t c = first[len] + k;
        const std::uint16_t entry = static_cast<std::uint16_t>((symbols[offset[len] + k] << 6) | len);
        const std::uint32_t from = c << (kFastBits - len);
        const std::uint32_t n = 1u << (kFastBits - len);
        for (std::uint32_t i = 0; i < n; ++i) fast[from + i] = entry;
      }
    }
    return true;
  }

  // Decodes the code at the top of `window` that the fast table leaves out
  // (one of more than 10 bits, or the end of block's); the symbol, or
  // kMaxAlphabet when the bits are no code.
  unsigned DecodeSlow(std::uint64_t window, unsigned& length) const {
    const std::uint32_t bits20 = static_cast<std::uint32_t>(window >> (64 - kMaxCodeLength));
    for (unsigned len = 1; len <= maxLength; ++len) {
      if (bits20 < limit[len]) {
        const std::uint32_t index = offset[len] + ((bits20 >> (kMaxCodeLength - len)) - first[len]);
        if (index >= alphabet) return kMaxAlphabet;
        length = len;
        return symbols[index];
      }
    }
    return kMaxAlphabet;
  }
};

// --- move-to-front -----------------------------------------------------------------

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// The move-to-front list: 256 bytes and, behind them, one more word (of 16
// or 32 bytes) that takes the stores a step does not need.
constexpr unsigned kMtfSize = 256 + 32;


// The stage for every build: SSE2 words where the build has them, 8-byte
// words otherwise.
namespace portable {
#if defined(__SSE2__)
// Moving list[n] to the front: `list` is aligned to 16 bytes and is read and
// written in aligned 16-byte words only, so that the next step's loads are
// served from this step's stores. The word holding list[n] takes its lower
// bytes moved up by one, and every word below it is the old word moved up
// by one byte with the top byte of the word below coming in. Within a reach
// of 4 or 16 words all of those are computed, and the stores of the ones at
// or above n's word go to the spare word, so that no branch depends on
// where n lies within the reach (on random data n is anywhere in the list,
// and a loop that ran to n's word would mispredict on almost every step);
// only the reach (n below 16, 64, or further) is a branch.

// Moves list[n] to the front for an n of 16 or more in the list's first
// `Words` words; `keep` marks the bytes of n's word above n.
template <unsigned Words>
inline void MoveDeep(__m128i* words, unsigned n, std::uint8_t v, __m128i keep) {
  const unsigned w = n >> 4;
  {
    const __m128i cur = _mm_load_si128(words + w);
    const __m128i below = _mm_load_si128(words + w - 1);
    const __m128i moved = _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(below, 15));
    _mm_store_si128(words + w, _mm_or_si128(_mm_and_si128(keep, cur), _mm_andnot_si128(keep, moved)));
  }
  __m128i cur = _mm_load_si128(words + Words - 2);
#pragma GCC unroll 16
  for (unsigned c = Words - 2; c > 0; --c) {
    const __m128i below = _mm_load_si128(words + c - 1);
    const __m128i moved = _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(below, 15));
    // words + c when c < w, else the spare word, computed without a branch.
    const std::intptr_t below_n = -static_cast<std::intptr_t>((c - w) >> 31);
    const std::intptr_t spare = reinterpret_cast<std::intptr_t>(words + 16);
    _mm_store_si128(reinterpret_cast<__m128i*>(spare + ((static_cast<std::intptr_t>(c) - 16) * 16 & below_n)), moved);
    cur = below;
  }
  _mm_store_si128(words, _mm_or_si128(_mm_slli_si128(cur, 1), _mm_cvtsi32_si128(v)));
}

// Moves list[n] to the front and returns it.
inline std::uint8_t MoveToFront(std::uint8_t* list, unsigned n) {
  const std::uint8_t v = list[n];
  __m128i* const words = reinterpret_cast<__m128i*>(list);
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i keep = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(n & 15)));  // bytes above n
  if (n < 16) {
    const __m128i cur = _mm_load_si128(words);
    const __m128i moved = _mm_or_si128(_mm_slli_si128(cur, 1), _mm_cvtsi32_si128(v));
    _mm_store_si128(words, _mm_or_si128(_mm_and_si128(keep, cur), _mm_andnot_si128(keep, moved)));
  } else if (n < 64) {
    MoveDeep<4>(words, n, v, keep);
  } else {
    MoveDeep<16>(words, n, v, keep);
  }
  return v;
}
#else
// Moves list[n] to the front and returns it: the bytes before it move up by
// one, 16 or 8 at a time from the top, and the last few in one 8-byte word.
inline std::uint8_t MoveToFront(std::uint8_t* list, unsigned n) {
  const std::uint8_t v = list[n];
  if constexpr (std::endian::native == std::endian::little) {
    unsigned i = n;
    while (i >= 16) {
      const std::uint64_t lo = Load64(list + i - 16), hi = Load64(list + i - 8);
      Store64(list + i - 15, lo);
      Store64(list + i - 7, hi);
      i -= 16;
    }
    if (i >= 8) {
      Store64(list + i - 7, Load64(list + i - 8));
      i -= 8;
    }
    // Bytes 0..i-1 move to 1..i; the bytes above i stay.
    const std::uint64_t word = Load64(list);
    const std::uint64_t moved = ~std::uint64_t{0} >> (56 - 8 * i);
    Store64(list, (((word << 8) | v) & moved) | (word & ~moved));
  } else {
    for (unsigned i = n; i > 0; --i) list[i] = list[i - 1];
    list[0] = v;
  }
  return v;
}
#endif
#include "package/bzip2_move_batch.inc"
}  // namespace portable

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SETUP_BZIP2_AVX2 1
// The same in 32-byte AVX2 words, for processors that have them (chosen at
// run time): the list is eight words, so that a deep step moves half as
// many words as with SSE2. A word moves up by one byte with the top byte of
// the word below coming in by a lane swap and one byte alignment.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

// Word `cur` moved up by one byte, the top byte of `below` coming in.
inline __m256i Up(__m256i cur, __m256i below) {
  return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(cur, below, 0x03), 15);
}

// Word `cur` moved up by one byte, `v` coming in.
inline __m256i UpFirst(__m256i cur, std::uint8_t v) {
  const __m256i moved = _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(cur, cur, 0x08), 15);
  return _mm256_or_si256(moved, _mm256_zextsi128_si256(_mm_cvtsi32_si128(v)));
}

// As the SSE2 MoveDeep, for an n of 32 or more in the first `Words` words.
template <unsigned Words>
inline void MoveDeep(__m256i* words, unsigned n, std::uint8_t v, __m256i keep) {
  const unsigned w = n >> 5;
  {
    const __m256i cur = _mm256_load_si256(words + w);
    _mm256_store_si256(words + w, _mm256_blendv_epi8(Up(cur, _mm256_load_si256(words + w - 1)), cur, keep));
  }
  __m256i cur = _mm256_load_si256(words + Words - 2);
#pragma GCC unroll 8
  for (unsigned c = Words - 2; c > 0; --c) {
    const __m256i below = _mm256_load_si256(words + c - 1);
    // words + c when c < w, else the spare word, computed without a branch.
    const std::intptr_t below_n = -static_cast<std::intptr_t>((c - w) >> 31);
    const std::intptr_t spare = reinterpret_cast<std::intptr_t>(words + 8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(spare + ((static_cast<std::intptr_t>(c) - 8) * 32 & below_n)),
                       Up(cur, below));
    cur = below;
  }
  _mm256_store_si256(words, UpFirst(cur, v));
}

// Moves list[n] to the front and returns it.
inline std::uint8_t MoveToFront(std::uint8_t* list, unsigned n) {
  const std::uint8_t v = list[n];
  __m256i* const words = reinterpret_cast<__m256i*>(list);
  const __m256i index = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i keep = _mm256_cmpgt_epi8(index, _mm256_set1_epi8(static_cast<char>(n & 31)));  // bytes above n
  if (n < 32) {
    const __m256i cur = _mm256_load_si256(words);
    _mm256_store_si256(words, _mm256_blendv_epi8(UpFirst(cur, v), cur, keep));
  } else if (n < 128) {
    MoveDeep<4>(words, n, v, keep);
  } else {
    MoveDeep<8>(words, n, v, keep);
  }
  return v;
}

#include "package/bzip2_move_batch.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// The move-to-front stage for this processor.
using MoveBatchFunction = std::uint8_t* (*)(const std::uint8_t*, const std::uint32_t*, unsigned, std::uint8_t*,
                                             std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t*);
MoveBatchFunction MoveBatchFor([[maybe_unused]] ProcessorExtensions extensions) {
#if defined(SETUP_BZIP2_AVX2)
  __builtin_cpu_init();
  if (extensions == ProcessorExtensions::Best && __builtin_cpu_supports("avx2")) return avx2::MoveBatch;
#endif
  return portable::MoveBatch;
}

// --- Huffman codes to move-to-front depths ------------------------------------------

// Decodes a block's Huffman codes a batch of groups at a time. It also adds
// up the runs' digits (RUNA, RUNB) without a branch and keeps, for each byte
// that goes through the move-to-front list, its depth and the run of the
// front byte before it.
class CodeReader {
 public:
  CodeReader(const HuffmanTable* codes, const std::uint8_t* selectors, unsigned selectorCount, unsigned alphabet)
      : codes_(codes), selectors_(selectors), selectorCount_(selectorCount), alphabet_(alphabet) {}

  // Decodes up to kBatchGroups groups into depths[] and runs[]; the number
  // of bytes, or -1 when the block is not taken (no selector left, bits that
  // are no code, a run too long for libbz2).
  [[gnu::noinline, gnu::aligned(64)]] int Next(BitReader& reader, std::uint8_t* depths, std::uint32_t* runs) {
    BitReader in = reader;  // kept in registers, apart from the stores
    std::uint32_t run = run_, runStep = runStep_;
    std::uint32_t tooLong = 0;
    const unsigned endOfBlock = alphabet_ - 1;
    unsigned count = 0;
    auto take = [&](unsigned symbol) {
      const std::uint32_t digit = symbol <= 1 ? ~std::uint32_t{0} : 0;  // all ones for RUNA, RUNB
      tooLong |= digit & (runStep >= kMaxRunStep ? 1u : 0u);
      depths[count] = static_cast<std::uint8_t>(symbol - 1);
      runs[count] = run;
      count += 1 - (digit & 1);
      run = (run + ((runStep << (symbol & 1)) & digit)) & digit;
      runStep = ((runStep << 1) & digit) | (~digit & 1);
    };
    for (unsigned groups = 0; groups < kBatchGroups && !ended_; ++groups) {
      if (group_ >= selectorCount_) return -1;
      const HuffmanTable& code = codes_[selectors_[group_++]];
      // Ten times five codes: after a refill, five of up to 10 bits fit.
      for (unsigned five = 0; five < kGroupSize / 5 && !ended_; ++five) {
        in.Top();
        for (unsigned m = 0; m < 5; ++m) {
          const std::uint16_t entry = code.fast[in.Peek(kFastBits)];
          unsigned length = entry & 63u;  // a 6-bit field, as x86's shifts take their count
          if (length != 0) {
            in.Skip(length);
            take(entry >> 6);
            continue;
          }
          in.Top();
          const unsigned symbol = code.DecodeSlow(in.Window(), length);
          if (symbol >= alphabet_) return -1;
          in.Skip(length);
          in.Top();
          if (symbol == endOfBlock) {
            ended_ = true;
            break;
          }
          take(symbol);
        }
      }
    }
    if (tooLong != 0) return -1;
    reader = in;
    run_ = run;
    runStep_ = runStep;
    return static_cast<int>(count);
  }
  // Whether the end of block was read.
  bool Ended() const { return ended_; }
  // The run that waits for the next byte (at the end: the block's last run).
  std::uint32_t Run() const { return run_; }

 private:
  const HuffmanTable* codes_;
  const std::uint8_t* selectors_;
  unsigned selectorCount_;
  unsigned alphabet_;
  unsigned group_ = 0;
  std::uint32_t run_ = 0;
  std::uint32_t runStep_ = 1;
  bool ended_ = false;
};

// --- the run-length step and the output -----------------------------------------------

// Undoes the first run-length step (four equal bytes and then a count of
// more) into the output, which it hands out in pieces, taking the CRC of
// each full piece.
class PieceWriter {
 public:
  explicit PieceWriter(BlockPieceSink& sink) : sink_(sink) { Open(); }

  // Takes the next `n` bytes of the inverse transform's output; false when
  // the sink stopped.
  [[gnu::noinline, gnu::aligned(64)]] bool PutExpanded(const std::uint8_t* p, std::uint32_t n) {
    std::uint32_t i = 0;
    while (i < n) {
      if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at once while no four equal bytes end among them
        // (counting the ones before): none of them is a run's count.
        if (same_ != 4 && last_ < 256) {
          constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
          // The equalities of the two bytes before the word: bit 7 for the
          // byte two back and its predecessor, bit 15 for the byte before.
          std::uint64_t before = same_ >= 3 ? 0x8080u : same_ == 2 ? 0x8000u : 0;
          while (i + 8 <= n && end_ - at_ >= 8) {
            const std::uint64_t x = Load64(p + i);
            const std::uint64_t d = x ^ ((x << 8) | last_);
            const std::uint64_t e = ~(((d & kLow7) + kLow7) | d | kLow7);  // bit 7 of each byte equal to its predecessor
            const std::uint64_t within = e & (e << 8) & (e << 16);         // four equal ending at byte 2..7
            const std::uint64_t f = (e << 16) | before;
            const std::uint64_t atStart = f & (f << 8) & (f << 16) & 0x80800000u;  // ending at byte 0 or 1
            if ((within | atStart) != 0) break;
            Store64(at_, x);
            at_ += 8;
            i += 8;
            last_ = static_cast<unsigned>(x >> 56);
            const unsigned e7 = static_cast<unsigned>(e >> 63), e6 = static_cast<unsigned>(e >> 55) & 1;
            same_ = 1 + e7 + (e7 & e6);
            before = static_cast<std::uint64_t>(e6) << 7 | static_cast<std::uint64_t>(e7) << 15;
          }
        }
      }
      // The next few bytes one by one.
      const std::uint32_t stop = std::min(n, i + 8);
      for (; i < stop; ++i) {
        const std::uint8_t b = p[i];
        if (same_ == 4) {
          if (!PutRun(static_cast<std::uint8_t>(last_), b)) return false;
          same_ = 0;
          last_ = 256;
          continue;
        }
        if (b == last_) {
          ++same_;
        } else {
          last_ = b;
          same_ = 1;
        }
        if (!Put(b)) return false;
      }
    }
    return true;
  }
  // Whether four equal bytes still wait for their count.
  bool CountPending() const { return same_ == 4; }

  inline bool Put(std::uint8_t b) {
    if (at_ == end_ && !Flush()) return false;
    *at_++ = b;
    return true;
  }
  inline bool PutRun(std::uint8_t b, unsigned n) {
    while (n > 0) {
      if (at_ == end_ && !Flush()) return false;
      const unsigned room = static_cast<unsigned>(std::min<std::size_t>(n, static_cast<std::size_t>(end_ - at_)));
      if (room >= 8) {
        const std::uint64_t word = 0x0101010101010101ull * b;
        unsigned k = 0;
        for (; k + 8 <= room; k += 8) Store64(at_ + k, word);
        for (; k < room; ++k) at_[k] = b;
      } else {
        for (unsigned k = 0; k < room; ++k) at_[k] = b;
      }
      at_ += room;
      n -= room;
    }
    return true;
  }
  // Delivers the last piece; false when the sink stopped.
  bool Finish() {
    const std::size_t used = static_cast<std::size_t>(at_ - piece_.data());
    if (used == 0) return true;
    piece_.resize(used);
    crc_ = UpdateBzip2Crc(crc_, piece_);
    return sink_.Put(std::move(piece_));
  }
  std::uint32_t Crc() const { return ~crc_; }
  bool Delivered() const { return delivered_; }

 private:
  void Open() {
    piece_ = sink_.TakeBuffer();
    at_ = piece_.data();
    end_ = at_ + piece_.size();
  }
  bool Flush() {
    crc_ = UpdateBzip2Crc(crc_, piece_);
    delivered_ = true;
    if (!sink_.Put(std::move(piece_))) return false;
    Open();
    return at_ != end_;
  }

  BlockPieceSink& sink_;
  std::vector<std::uint8_t> piece_;
  std::uint8_t* at_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::uint32_t crc_ = 0xFFFFFFFFu;
  bool delivered_ = false;
  unsigned last_ = 256;  // the last byte put, 256 after a run's count
  unsigned same_ = 0;    // how many times it came in a row (up to 4)
};

// One chain of the inverse transform: its output chunks and where it ended.
struct Chain {
  std::uint32_t start = 0;       // its starting row
  std::uint32_t endRow = 0;      // the starting row it ran into
  std::uint32_t firstChunk = 0;
  std::uint32_t lastChunk = 0;
  std::uint32_t next = 0;        // the chain that follows it
};

// --- the inverse transform ---------------------------------------------------------

// Makes the inverse transform's vector from the block's bytes and how often
// each byte comes: tt[j] = next row << 8 | that row's byte.
[[gnu::noinline, gnu::aligned(64)]] void BuildTransform(const std::uint8_t* bytes, std::uint32_t size, const std::uint32_t* counts,
                                      std::uint32_t* tt) {
  std::uint32_t next[256];
  std::uint32_t sum = 0;
  for (unsigned b = 0; b < 256; ++b) {
    next[b] = sum;
    sum += counts[b];
  }
  for (std::uint32_t i = 0; i < size; ++i) {
    const std::uint8_t b = bytes[i];
    tt[next[b]++] = (i << 8) | b;
  }
}

// Walks the chains from their starting rows, kLanes side by side, each
// into output chunks of its own (chunkNext links a chain's chunks, the last
// links to itself; chunkUsed says how full each is), and notes the starting
// row each ran into. False when the chunks ran out, which a permutation
// cannot cause.
[[gnu::noinline, gnu::aligned(64)]] bool WalkChains(const std::uint32_t* tt, std::uint8_t* bytes, std::uint32_t size, Chain* chainList,
                                  unsigned chains, std::uint32_t* chunkNext, std::uint32_t* chunkUsed) {
  const std::uint32_t chunkLimit = static_cast<std::uint32_t>((size + kMaxChains * kChunk) / kChunk);
  std::uint32_t chunksUsed = 0;
  struct Lane {
    std::uint32_t pos;
    std::uint32_t chain;
    std::uint8_t* out;
    std::uint8_t* end;
  };
  Lane lanes[kLanes];
  unsigned active = 0, started = 0;
  bool outOfChunks = false;
  auto newChunk = [&](Lane& lane) {
    if (chunksUsed >= chunkLimit) {
      outOfChunks = true;  // cannot happen for a permutation; refused below
      lane.out = bytes;
      lane.end = bytes + kChunk;
      return;
    }
    const std::uint32_t c = chunksUsed++;
    Chain& chain = chainList[lane.chain];
    chunkNext[chain.lastChunk] = c;
    chunkNext[c] = c;
    chunkUsed[c] = 0;
    chain.lastChunk = c;
    lane.out = bytes + std::size_t{c} * kChunk;
    lane.end = lane.out + kChunk;
  };
  auto startLane = [&](Lane& lane) {
    lane.chain = started++;
    Chain& chain = chainList[lane.chain];
    const std::uint32_t c = chunksUsed++;  // a chunk per chain fits by the limit
    chunkNext[c] = c;
    chunkUsed[c] = 0;
    chain.firstChunk = chain.lastChunk = c;
    lane.out = bytes + std::size_t{c} * kChunk;
    lane.end = lane.out + kChunk;
    const std::uint32_t v = tt[chain.start];
    *lane.out++ = static_cast<std::uint8_t>(v);
    lane.pos = (v & kValueMask) >> 8;
  };
  auto closeChunk = [&](const Lane& lane) {
    const Chain& chain = chainList[lane.chain];
    chunkUsed[chain.lastChunk] =
        static_cast<std::uint32_t>(lane.out - (bytes + std::size_t{chain.lastChunk} * kChunk));
  };
  while (active < kLanes && started < chains) startLane(lanes[active++]);
  while (active > 0) {
    for (unsigned l = 0; l < active;) {
      Lane& lane = lanes[l];
      const std::uint32_t v = tt[lane.pos];
      if (v & kStartFlag) {
        closeChunk(lane);
        chainList[lane.chain].endRow = lane.pos;
        if (started < chains) {
          startLane(lane);
          ++l;
        } else {
          lane = lanes[--active];
        }
        continue;
      }
      *lane.out++ = static_cast<std::uint8_t>(v);
      lane.pos = (v & kValueMask) >> 8;
      __builtin_prefetch(tt + lane.pos);
      if (lane.out == lane.end) {
        closeChunk(lane);
        newChunk(lane);
      }
      ++l;
    }
  }
  return !outOfChunks;
}

}  // namespace

namespace {

// The CRC register after 16 bytes.
inline std::uint32_t Crc16Bytes(std::uint32_t crc, const std::uint8_t* p) {
  const std::uint32_t a = crc ^ LoadBigEndian32(p);
  const std::uint32_t b = LoadBigEndian32(p + 4);
  const std::uint32_t c = LoadBigEndian32(p + 8);
  const std::uint32_t d = LoadBigEndian32(p + 12);
  return kCrc[15][a >> 24] ^ kCrc[14][(a >> 16) & 0xFF] ^ kCrc[13][(a >> 8) & 0xFF] ^ kCrc[12][a & 0xFF] ^
         kCrc[11][b >> 24] ^ kCrc[10][(b >> 16) & 0xFF] ^ kCrc[9][(b >> 8) & 0xFF] ^ kCrc[8][b & 0xFF] ^
         kCrc[7][c >> 24] ^ kCrc[6][(c >> 16) & 0xFF] ^ kCrc[5][(c >> 8) & 0xFF] ^ kCrc[4][c & 0xFF] ^
         kCrc[3][d >> 24] ^ kCrc[2][(d >> 16) & 0xFF] ^ kCrc[1][(d >> 8) & 0xFF] ^ kCrc[0][d & 0xFF];
}

}  // namespace

std::uint32_t UpdateBzip2Crc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 2 * kCrcLane) {
    // CRC(first lane, second lane) = CRC(first) moved past the second's
    // bytes, added to the second's CRC from a zero register.
    std::uint32_t first = crc, second = 0;
    for (std::size_t k = 0; k < kCrcLane; k += 16) {
      first = Crc16Bytes(first, p + k);
      second = Crc16Bytes(second, p + kCrcLane + k);
    }
    crc = second ^ kCrcSkip[3][first >> 24] ^ kCrcSkip[2][(first >> 16) & 0xFF] ^
          kCrcSkip[1][(first >> 8) & 0xFF] ^ kCrcSkip[0][first & 0xFF];
    p += 2 * kCrcLane;
    n -= 2 * kCrcLane;
  }
  for (; n >= 16; p += 16, n -= 16) crc = Crc16Bytes(crc, p);
  for (; n > 0; --n, ++p) crc = (crc << 8) ^ kCrc[0][(crc >> 24) ^ *p];
  return crc;
}

struct Bzip2BlockDecoder::Tables {
  HuffmanTable codes[kMaxGroups];
  std::uint8_t selectors[kMaxSelectors];
  std::uint8_t lengths[kMaxAlphabet];
  alignas(32) std::uint8_t mtf[kMtfSize];
  std::uint8_t depths[kBatchSymbols];  // a batch's move-to-front depths
  std::uint32_t runs[kBatchSymbols];   // and the run of the front byte before each
  Chain chains[kMaxChains];
  std::uint32_t chunkNext[(900000 + kMaxChains * kChunk) / kChunk + 2];
  std::uint32_t chunkUsed[(900000 + kMaxChains * kChunk) / kChunk + 2];
};

Bzip2BlockDecoder::Bzip2BlockDecoder(ProcessorExtensions extensions) : extensions_(extensions) {}
Bzip2BlockDecoder::~Bzip2BlockDecoder() = default;

void Bzip2BlockDecoder::Release() {
  tables_.reset();
  tt_.reset();
  bytes_.reset();
  capacity_ = 0;
}

BlockDecodeResult Bzip2BlockDecoder::Decode(std::span<const std::uint8_t> stream, char level,
                                            std::uint64_t blockBit, std::uint64_t endBit,
                                            BlockPieceSink& sink) {
  using R = BlockDecodeResult;
  if (level < '1' || level > '9') return R::Refused;
  const std::uint64_t totalBits = static_cast<std::uint64_t>(stream.size()) * 8;
  if (blockBit >= endBit || endBit > totalBits) return R::Refused;
  const std::uint32_t maxBlock = 100000u * static_cast<std::uint32_t>(level - '0');
  if (capacity_ < maxBlock) {
    Release();
    tables_ = std::make_unique<Tables>();
    tt_.reset(new std::uint32_t[maxBlock]);
    bytes_.reset(new std::uint8_t[maxBlock + kMaxChains * kChunk]);
    capacity_ = maxBlock;
  } else if (!tables_) {
    tables_ = std::make_unique<Tables>();
  }
  Tables& t = *tables_;
  std::uint32_t* const tt = tt_.get();
  std::uint8_t* const bytes = bytes_.get();

  // --- the block header ---
  BitReader in(stream, blockBit);
  const std::uint64_t magic = (std::uint64_t{in.Get(24)} << 24) | in.Get(24);
  if (magic != kBlockMagic) return R::Refused;
  const std::uint32_t storedCrc = in.Get(32);
  if (in.Get(1) != 0) return R::Refused;  // randomised: left to libbz2
  const std::uint32_t origPtr = in.Get(24);

  std::uint8_t used[256];
  unsigned inUse = 0;
  const std::uint32_t ranges = in.Get(16);
  for (unsigned i = 0; i < 16; ++i) {
    if (!((ranges >> (15 - i)) & 1)) continue;
    const std::uint32_t bits = in.Get(16);
    for (unsigned j = 0; j < 16; ++j)
      if ((bits >> (15 - j)) & 1) used[inUse++] = static_cast<std::uint8_t>(i * 16 + j);
  }
  if (inUse == 0) return R::Refused;
  const unsigned alphabet = inUse + 2;

  const unsigned groups = in.Get(3);
  if (groups < 2 || groups > kMaxGroups) return R::Refused;
  const unsigned selectorsStored = in.Get(15);
  if (selectorsStored < 1) return R::Refused;
  {
    std::uint8_t order[kMaxGroups];
    for (unsigned g = 0; g < groups; ++g) order[g] = static_cast<std::uint8_t>(g);
    for (unsigned i = 0; i < selectorsStored; ++i) {
      unsigned j = 0;
      while (in.Get(1)) {
        if (++j >= groups) return R::Refused;
      }
      if (i >= kMaxSelectors) continue;  // never used, as libbz2 does
      const std::uint8_t g = order[j];
      for (; j > 0; --j) order[j] = order[j - 1];
      order[0] = g;
      t.selectors[i] = g;
    }
  }
  const unsigned selectors = std::min(selectorsStored, kMaxSelectors);

  for (unsigned g = 0; g < groups; ++g) {
    unsigned length = in.Get(5);
    for (unsigned s = 0; s < alphabet; ++s) {
      for (;;) {
        if (length < 1 || length > kMaxCodeLength) return R::Refused;
        in.Refill();
        if (in.Peek(1) == 0) {
          in.Skip(1);
          break;
        }
        length = in.Peek(2) == 2 ? length + 1 : length - 1;  // 10: longer, 11: shorter
        in.Skip(2);
      }
      t.lengths[s] = static_cast<std::uint8_t>(length);
    }
    if (!t.codes[g].Build(t.lengths, alphabet)) return R::Refused;
  }

  // --- Huffman and move-to-front: the block's bytes ---
  std::uint32_t counts[256] = {};
  std::uint8_t* const mtf = t.mtf;
  std::memset(mtf, 0, kMtfSize);
  for (unsigned i = 0; i < inUse; ++i) mtf[i] = used[i];
  std::uint32_t size = 0;
  // The Huffman codes are decoded a batch of groups ahead of the
  // move-to-front steps, so that neither loop waits on the other's branches.
  CodeReader codes{t.codes, t.selectors, selectors, alphabet};
  const MoveBatchFunction moveBatch = MoveBatchFor(extensions_);
  while (!codes.Ended()) {
    const int count = codes.Next(in, t.depths, t.runs);
    if (count < 0) return R::Refused;
    std::uint8_t* const end = moveBatch(t.depths, t.runs, static_cast<unsigned>(count), mtf, bytes, size, maxBlock, counts);
    if (end == nullptr) return R::Refused;
    size = static_cast<std::uint32_t>(end - bytes);
  }
  if (const std::uint32_t run = codes.Run(); run > 0) {  // a run just before the end of block
    if (run > maxBlock - size) return R::Refused;
    const std::uint8_t b = mtf[0];
    counts[b] += run;
    std::uint8_t* const out = bytes + size;
    for (std::uint32_t k = 0; k < run; ++k) out[k] = b;
    size += run;
  }
  if (in.Position() != endBit) return R::Refused;
  if (origPtr >= size) return R::Refused;

  // --- the inverse transform's vector: tt[j] = next row << 8 | that row's byte ---
  // Row j, the k-th row whose sorted byte is b, goes on to the row i of the
  // k-th b in the block's bytes; its entry holds i and bytes[i], the byte a
  // walk emits as it moves from j to i. So one store per row makes it, and a
  // walk from origPtr emits the block's output from its first byte on.
  BuildTransform(bytes, size, counts, tt);

  // --- chains: starting rows spread over the block, flagged in tt ---
  const unsigned chainCount = std::clamp<unsigned>(size / 2048, 1, kMaxChains);
  unsigned chains = 0;
  auto addStart = [&](std::uint32_t row) {
    if (tt[row] & kStartFlag) return;
    tt[row] |= kStartFlag;
    t.chains[chains++].start = row;
  };
  addStart(origPtr);  // its walk emits the first byte of the output
  for (unsigned k = 1; k < chainCount; ++k)
    addStart(static_cast<std::uint32_t>(static_cast<std::uint64_t>(k) * size / chainCount));

  if (!WalkChains(tt, bytes, size, t.chains, chains, t.chunkNext, t.chunkUsed)) return R::Refused;

  // Join the chains from the first: each goes on where the next one started.
  // When that comes back to the first chain before every row was read, the
  // block's rows form several cycles; libbz2 then repeats the first cycle,
  // and so does this decoder.
  for (unsigned c = 0; c < chains; ++c) {
    unsigned k = 0;
    while (k < chains && t.chains[k].start != t.chains[c].endRow) ++k;
    if (k == chains) return R::Refused;
    t.chains[c].next = k;
  }
  std::uint64_t cycle = 0;
  unsigned joined = 0;
  for (unsigned c = 0;;) {
    for (std::uint32_t k = t.chains[c].firstChunk;; k = t.chunkNext[k]) {
      cycle += t.chunkUsed[k];
      if (t.chunkNext[k] == k) break;
    }
    ++joined;
    c = t.chains[c].next;
    if (c == 0) break;
    if (joined >= chains) return R::Refused;
  }
  if (cycle == 0 || cycle > size) return R::Refused;

  // --- the run-length step: four equal bytes and a count ---
  PieceWriter out(sink);
  std::uint32_t left = size;
  for (unsigned c = 0; left > 0;) {
    for (std::uint32_t k = t.chains[c].firstChunk; left > 0; k = t.chunkNext[k]) {
      const std::uint32_t n = std::min(t.chunkUsed[k], left);
      left -= n;
      if (!out.PutExpanded(bytes + std::size_t{k} * kChunk, n)) return R::Failed;
      if (t.chunkNext[k] == k) break;
    }
    c = t.chains[c].next;
  }
  // Four equal bytes at the very end want a count the block does not hold.
  if (out.CountPending()) return out.Delivered() ? R::Failed : R::Refused;
  if (!out.Finish()) return R::Failed;
  return out.Crc() == storedCrc ? R::Done : R::Failed;
}

}  // namespace setup::package
