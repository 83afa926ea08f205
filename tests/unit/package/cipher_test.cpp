// The container's block cipher: the fixed-S-box check value, key length
// limits, the CBC chaining and the wipe of a state.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "package/blowfish.h"

namespace setup::package {
namespace {

TEST(Blowfish, EnciphersZeroBlockWithInitialPArray) {
  // The initial P-array: the first 18 words of pi's hexadecimal fraction.
  CipherState s;
  s.P = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0,
         0x082EFA98, 0xEC4E6C89, 0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C,
         0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917, 0x9216D5D9, 0x8979FB1B};
  const Block expected{0x70, 0x6D, 0x9F, 0xCC, 0x17, 0x92, 0xD2, 0x3A};
  EXPECT_EQ(EncipherBlock(s, Block{}), expected);
  EXPECT_EQ(DecipherBlock(s, expected), Block{});
}

TEST(Blowfish, KeyLengthMustBeOneTo56) {
  CipherState s;
  for (std::size_t len : {0u, 57u, 100u}) {
    const std::vector<std::uint8_t> key(len, 1);
    try {
      SetKey(s, key, nullptr);
      ADD_FAILURE() << "length " << len << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Blowfish: Key must be between 1 and 56 bytes long");
    }
  }
  for (std::size_t len : {1u, 56u}) EXPECT_NO_THROW(SetKey(s, std::vector<std::uint8_t>(len, 1), nullptr));
}

TEST(Blowfish, KeyBytesRepeatCyclically) {
  // A key is used cyclically, so "ab" and "abab" give the same P-array.
  CipherState a, b;
  const std::vector<std::uint8_t> k2{'a', 'b'}, k4{'a', 'b', 'a', 'b'}, k3{'a', 'b', 'c'};
  SetKey(a, k2, nullptr);
  SetKey(b, k4, nullptr);
  EXPECT_EQ(a.P, b.P);
  SetKey(b, k3, nullptr);
  EXPECT_NE(a.P, b.P);
}

TEST(Blowfish, ChainedEncryptionRoundTripsAndChainsBlocks) {
  const std::vector<std::uint8_t> key{'k', 'e', 'y'};
  const Block iv{1, 2, 3, 4, 5, 6, 7, 8};
  CipherState enc, dec;
  SetKey(enc, key, &iv);
  SetKey(dec, key, &iv);
  EXPECT_EQ(enc.chain, iv);

  const Block p{9, 9, 9, 9, 9, 9, 9, 9};
  const Block c1 = EncryptBlockChained(enc, p);
  const Block c2 = EncryptBlockChained(enc, p);
  EXPECT_NE(c1, c2);  // equal plain blocks differ once chained
  EXPECT_EQ(enc.chain, c2);
  EXPECT_EQ(DecryptBlockChained(dec, c1), p);
  EXPECT_EQ(DecryptBlockChained(dec, c2), p);
  EXPECT_EQ(dec.chain, c2);
}

TEST(Blowfish, ClearZeroesTheState) {
  CipherState s;
  const Block iv{1, 1, 1, 1, 1, 1, 1, 1};
  SetKey(s, std::vector<std::uint8_t>{'k'}, &iv);
  s.Clear();
  EXPECT_EQ(s.P, (std::array<std::uint32_t, 18>{}));
  EXPECT_EQ(s.chain, Block{});
}

}  // namespace
}  // namespace setup::package
