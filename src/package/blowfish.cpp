// Blowfish with 16 rounds, fixed initial S-boxes and a key-dependent P-array,
// plus the CBC chaining used by the container.
#include "package/blowfish.h"

#include <stdexcept>
#include <utility>

namespace setup::package {
namespace {

// The first 1042 words of pi's hexadecimal fraction: the P-array, then S0..S3.
constexpr std::uint32_t kPiWords[18 + 4 * 256] = {
#include "package/pi_tables.inc"
};
static_assert(kPiWords[0] == 0x243F6A88u);

constexpr const std::uint32_t* kInitialP = kPiWords;
constexpr const std::uint32_t* kS0 = kPiWords + 18;
constexpr const std::uint32_t* kS1 = kS0 + 256;
constexpr const std::uint32_t* kS2 = kS1 + 256;
constexpr const std::uint32_t* kS3 = kS2 + 256;

inline std::uint32_t F(std::uint32_t x) {
  return ((kS0[x >> 24] + kS1[(x >> 16) & 0xFF]) ^ kS2[(x >> 8) & 0xFF]) + kS3[x & 0xFF];
}

inline std::uint32_t LoadBE(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline void StoreBE(std::uint32_t v, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

void EncipherWords(const std::array<std::uint32_t, 18>& P, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left, r = right;
  for (std::size_t i = 0; i < 16; ++i) {
    l ^= P[i];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= P[16];
  l ^= P[17];
  left = l;
  right = r;
}

void DecipherWords(const std::array<std::uint32_t, 18>& P, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left, r = right;
  for (std::size_t i = 17; i > 1; --i) {
    l ^= P[i];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= P[1];
  l ^= P[0];
  left = l;
  right = r;
}

}  // namespace

void CipherState::Clear() {
  // Written through volatile pointers so the wipe is not dropped as dead stores.
  volatile std::uint32_t* p = P.data();
  for (std::size_t i = 0; i < P.size(); ++i) p[i] = 0;
  volatile std::uint8_t* c = chain.data();
  for (std::size_t i = 0; i < chain.size(); ++i) c[i] = 0;
}

void SetKey(CipherState& state, std::span<const std::uint8_t> key, const Block* iv) {
  if (key.empty() || key.size() > 56)
    throw std::invalid_argument("Blowfish: Key must be between 1 and 56 bytes long");
  const std::size_t n = key.size();
  std::size_t j = 0;
  for (std::size_t i = 0; i < 18; ++i) {
    const std::uint32_t word = std::uint32_t{key[j % n]} << 24 | std::uint32_t{key[(j + 1) % n]} << 16 |
                               std::uint32_t{key[(j + 2) % n]} << 8 | key[(j + 3) % n];
    state.P[i] = kInitialP[i] ^ word;
    j = (j + 4) % n;
  }
  std::uint32_t left = 0, right = 0;
  for (std::size_t i = 0; i < 18; i += 2) {
    EncipherWords(state.P, left, right);
    state.P[i] = left;
    state.P[i + 1] = right;
  }
  state.chain = iv ? *iv : Block{};
}

Block EncipherBlock(const CipherState& state, const Block& plain) {
  std::uint32_t l = LoadBE(plain.data()), r = LoadBE(plain.data() + 4);
  EncipherWords(state.P, l, r);
  Block out;
  StoreBE(l, out.data());
  StoreBE(r, out.data() + 4);
  return out;
}

Block DecipherBlock(const CipherState& state, const Block& cipher) {
  std::uint32_t l = LoadBE(cipher.data()), r = LoadBE(cipher.data() + 4);
  DecipherWords(state.P, l, r);
  Block out;
  StoreBE(l, out.data());
  StoreBE(r, out.data() + 4);
  return out;
}

Block DecryptBlockChained(CipherState& state, const Block& cipher) {
  Block plain = DecipherBlock(state, cipher);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] ^= state.chain[i];
  state.chain = cipher;
  return plain;
}

Block EncryptBlockChained(CipherState& state, const Block& plain) {
  Block mixed = plain;
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] ^= state.chain[i];
  state.chain = EncipherBlock(state, mixed);
  return state.chain;
}

}  // namespace setup::package
