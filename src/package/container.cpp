// The encrypted container: key and check value derivation, decryption and
// encryption of the check block, the 64-bit length and the data.
#include "package/container.h"

#include <algorithm>

namespace setup::package {
namespace {

constexpr std::size_t kKeySize = 56;
constexpr std::size_t kBlockSize = 8;

// Clears a cipher state when it goes out of scope, on every path.
class ClearedState {
 public:
  ClearedState() = default;
  ~ClearedState() { state.Clear(); }
  ClearedState(const ClearedState&) = delete;
  ClearedState& operator=(const ClearedState&) = delete;
  CipherState state;
};

Block ReadBlock(std::span<const std::uint8_t> bytes, std::size_t offset) {
  Block b;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize, b.begin());
  return b;
}

}  // namespace

std::array<std::uint8_t, 56> DeriveContainerKey(std::string_view keyText) {
  std::array<std::uint8_t, kKeySize> key{};
  const std::size_t n = std::min(keyText.size(), kKeySize);
  for (std::size_t j = 0; j < n; ++j) key[j] = static_cast<std::uint8_t>(keyText[j]);
  return key;
}

Block DeriveCheckValue(std::string_view keyText, const Block& vector) {
  const auto key = DeriveContainerKey(keyText);
  Block check{};
  const std::size_t n = std::min(keyText.size(), kKeySize);
  for (std::size_t p = 1; p <= n; ++p) check[p % 8] ^= static_cast<std::uint8_t>(key[p - 1] ^ vector[p % 8]);
  return check;
}

// A container needs the check block and the length block; anything shorter
// is refused. Whole blocks behind the data are decrypted and dropped, and
// 1 to 7 bytes behind the last whole block are ignored. The output grows
// with what is actually decrypted, never with the stated length alone.
bool DecryptContainer(std::span<const std::uint8_t> container, std::vector<std::uint8_t>& out,
                      std::string_view keyText, const Block& vector) {
  out.clear();
  if (container.size() < 2 * kBlockSize) return false;

  ClearedState cipher;
  const auto key = DeriveContainerKey(keyText);
  const Block check = DeriveCheckValue(keyText, vector);
  SetKey(cipher.state, key, &vector);

  if (DecryptBlockChained(cipher.state, ReadBlock(container, 0)) != check) return false;

  const Block lengthBlock = DecryptBlockChained(cipher.state, ReadBlock(container, kBlockSize));
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < kBlockSize; ++i) length |= std::uint64_t{lengthBlock[i]} << (8 * i);

  const std::size_t dataBlocks = (container.size() - 2 * kBlockSize) / kBlockSize;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, dataBlocks * kBlockSize)));
  std::uint64_t remaining = length;
  for (std::size_t b = 0; b < dataBlocks; ++b) {
    const Block plain = DecryptBlockChained(cipher.state, ReadBlock(container, (2 + b) * kBlockSize));
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kBlockSize));
    out.insert(out.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(take));
    remaining -= take;
  }
  return out.size() == length;
}

std::vector<std::uint8_t> EncryptContainer(std::span<const std::uint8_t> data, std::string_view keyText,
                                           const Block& vector) {
  ClearedState cipher;
  const auto key = DeriveContainerKey(keyText);
  SetKey(cipher.state, key, &vector);

  const std::size_t dataBlocks = (data.size() + kBlockSize - 1) / kBlockSize;
  std::vector<std::uint8_t> out;
  out.reserve((2 + dataBlocks) * kBlockSize);
  auto put = [&](const Block& plain) {
    const Block c = EncryptBlockChained(cipher.state, plain);
    out.insert(out.end(), c.begin(), c.end());
  };
  put(DeriveCheckValue(keyText, vector));
  Block lengthBlock{};
  const std::uint64_t length = data.size();
  for (std::size_t i = 0; i < kBlockSize; ++i) lengthBlock[i] = static_cast<std::uint8_t>(length >> (8 * i));
  put(lengthBlock);
  for (std::size_t b = 0; b < dataBlocks; ++b) {
    Block plain{};
    const std::size_t offset = b * kBlockSize;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), std::min(kBlockSize, data.size() - offset),
                plain.begin());
    put(plain);
  }
  return out;
}

}  // namespace setup::package
