// The encrypted container: key and check value derivation and the edge cases
// of decryption (sizes, extra and missing blocks, key texts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/container.h"

namespace setup::package {
namespace {

const Block kVector{0x3F, 0xA1, 0xC7, 0x09, 0x2B, 0x6E, 0xD8, 0x54};
const std::string kKey = "Vt7#qR-2xLm!9Zw@Kp4$Hs8";

std::vector<std::uint8_t> Data(std::size_t n) {
  std::vector<std::uint8_t> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return d;
}

TEST(ContainerKey, KeyBytesAndCheckValue) {
  const auto key = DeriveContainerKey("ABCDEFGHIJ");
  EXPECT_EQ(key[0], 'A');
  EXPECT_EQ(key[9], 'J');
  for (std::size_t j = 10; j < 56; ++j) EXPECT_EQ(key[j], 0) << j;

  // Positions 1..10 act on bytes 1..7, 0, 1, 2: the vector cancels out where
  // a byte is hit twice.
  const Block v{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  const Block expected{'H' ^ 0x10, 'A' ^ 'I', 'B' ^ 'J', 'C' ^ 0x40, 'D' ^ 0x50, 'E' ^ 0x60, 'F' ^ 0x70, 'G' ^ 0x80};
  EXPECT_EQ(DeriveCheckValue("ABCDEFGHIJ", v), expected);

  EXPECT_EQ(DeriveContainerKey(""), (std::array<std::uint8_t, 56>{}));
  EXPECT_EQ(DeriveCheckValue("", v), Block{});
}

TEST(ContainerKey, OnlyTheFirst56CharactersCount) {
  const std::string longText(56, 'x');
  EXPECT_EQ(DeriveContainerKey(longText + "yz"), DeriveContainerKey(longText));
  EXPECT_EQ(DeriveCheckValue(longText + "yz", kVector), DeriveCheckValue(longText, kVector));
  const auto c = EncryptContainer(Data(20), longText + "yz", kVector);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(DecryptContainer(c, out, longText, kVector));
  EXPECT_EQ(out, Data(20));
}

TEST(Container, RoundTripsForAllTailLengths) {
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 100u}) {
    const auto c = EncryptContainer(Data(n), kKey, kVector);
    EXPECT_EQ(c.size(), 16 + 8 * ((n + 7) / 8)) << n;
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_TRUE(DecryptContainer(c, out, kKey, kVector)) << n;
    EXPECT_EQ(out, Data(n)) << n;
  }
}

TEST(Container, EmptyKeyTextWorks) {
  const auto c = EncryptContainer(Data(30), "", kVector);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(DecryptContainer(c, out, "", kVector));
  EXPECT_EQ(out, Data(30));
}

TEST(Container, ExtraBlockAndStrayBytesAreDropped) {
  const auto c = EncryptContainer(Data(21), kKey, kVector);
  for (std::size_t extra : {1u, 7u, 8u, 15u}) {
    auto longer = c;
    longer.insert(longer.end(), extra, 0xAB);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(DecryptContainer(longer, out, kKey, kVector)) << extra;
    EXPECT_EQ(out, Data(21)) << extra;
  }
}

TEST(Container, Refusals) {
  const auto c = EncryptContainer(Data(21), kKey, kVector);
  std::vector<std::uint8_t> out;

  EXPECT_FALSE(DecryptContainer({}, out, kKey, kVector));
  EXPECT_FALSE(DecryptContainer(std::span(c).first(15), out, kKey, kVector));

  // One block fewer than the data needs.
  EXPECT_FALSE(DecryptContainer(std::span(c).first(c.size() - 8), out, kKey, kVector));
  EXPECT_EQ(out.size(), 16u);

  // Wrong key text, wrong vector, damaged check block: nothing is written.
  // The vector enters both the first block's chaining and the check value;
  // with a 23-character key text the two cancel out for bytes 1 to 7 (the
  // data decrypts the same then), so the change that shows is in byte 0.
  Block otherVector = kVector;
  otherVector[0] ^= 1;
  auto damaged = c;
  damaged[3] ^= 0x10;
  out = {1, 2, 3};
  EXPECT_FALSE(DecryptContainer(c, out, kKey + "!", kVector));
  EXPECT_TRUE(out.empty());
  out = {1, 2, 3};
  EXPECT_FALSE(DecryptContainer(c, out, kKey, otherVector));
  EXPECT_TRUE(out.empty());
  out = {1, 2, 3};
  EXPECT_FALSE(DecryptContainer(damaged, out, kKey, kVector));
  EXPECT_TRUE(out.empty());
}

TEST(Container, AbsurdStatedLengthIsRefusedWithoutReservingIt) {
  // A container whose length block claims 2^62 bytes but carries one block.
  CipherState s;
  SetKey(s, DeriveContainerKey(kKey), &kVector);
  std::vector<std::uint8_t> c;
  auto put = [&](const Block& b) {
    const Block e = EncryptBlockChained(s, b);
    c.insert(c.end(), e.begin(), e.end());
  };
  put(DeriveCheckValue(kKey, kVector));
  put(Block{0, 0, 0, 0, 0, 0, 0, 0x40});
  put(Block{1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(DecryptContainer(c, out, kKey, kVector));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace setup::package
