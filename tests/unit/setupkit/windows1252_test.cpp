// Windows-1252 conversion of the package's texts.
#include <gtest/gtest.h>

#include "kit/core/windows1252.h"

namespace setupkit {
namespace {

TEST(SetupkitWindows1252, EveryAssignedByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    const std::string byte(1, static_cast<char>(b));
    const Encoded1252 back = EncodeWindows1252(DecodeWindows1252(byte));
    EXPECT_FALSE(back.unmappable.has_value()) << b;
    EXPECT_EQ(back.bytes, byte) << b;
  }
  EXPECT_EQ(DecodeWindows1252("\x80\x96\x9F\xE9"), "€–Ÿé");
}

TEST(SetupkitWindows1252, RefusesWhatTheCodePageCannotHold) {
  struct Case {
    const char* utf8;
    char32_t refused;
  };
  for (const Case& c : {Case{"ok 中", U'\u4E2D'}, Case{"\xC2\x81", U'\u0081'}, Case{"emoji 😀", U'\U0001F600'},
                        Case{"broken \xC3", U'\uFFFD'}, Case{"\xA9 \xFF", U'\uFFFD'}}) {
    SCOPED_TRACE(c.utf8);
    const Encoded1252 e = EncodeWindows1252(c.utf8);
    ASSERT_TRUE(e.unmappable.has_value());
    EXPECT_EQ(*e.unmappable, c.refused);
  }
  EXPECT_EQ(CodePointName(U'\u4E2D'), "U+4E2D");
}

}  // namespace
}  // namespace setupkit
