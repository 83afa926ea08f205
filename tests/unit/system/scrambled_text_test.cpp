// Texts stored scrambled: the descrambling rules and the round trip through
// the compile-time scrambler.
#include <gtest/gtest.h>

#include <string>

#include "system/scrambled_text.h"
#include "system/stored_texts.h"

namespace setup::system {
namespace {

TEST(DescrambleText, EdgeCases) {
  const wchar_t a = static_cast<wchar_t>(kDescramblingTable[L'A']);
  const wchar_t z = static_cast<wchar_t>(kDescramblingTable[L'z']);
  struct Case {
    const char* name;
    std::wstring stored;
    std::wstring plain;
  };
  const Case cases[] = {
      {"empty", L"", L""},
      {"one character: its table entry", L"A", std::wstring(1, a)},
      {"one control character: itself", L"\t", L"\t"},
      {"reversed, control character mirrored", L"\rAz", std::wstring{z, a, L'\r'}},
      {"above 255 kept at its mirrored place", std::wstring{L'A', wchar_t(0x20AC)}, std::wstring{wchar_t(0x20AC), a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescrambleText(c.stored), c.plain);
  }
}

TEST(DescrambleText, UndoesTheScramblerForEveryCodeUnit) {
  std::wstring plain;
  for (wchar_t c = 1; c <= 255; ++c) plain.push_back(c);
  std::wstring stored;
  for (wchar_t c : plain) stored.insert(stored.begin(), ScrambleUnit(c));
  EXPECT_EQ(DescrambleText(stored), plain);
}

TEST(Scrambled, StoresNoPlainWording) {
  constexpr auto stored = Scrambled(L"Line\rTwo");
  EXPECT_EQ(stored.view().size(), 8u);
  EXPECT_EQ(stored.view()[3], L'\r');  // control characters stay, mirrored
  EXPECT_EQ(stored.view().find(L"Line"), std::wstring_view::npos);
  EXPECT_EQ(DescrambleText(stored), L"Line\rTwo");
  EXPECT_EQ(DescrambleText(Scrambled(L"")), L"");
}

// The switches are compared with upper-cased parameters, so they must be
// upper case to be usable at all.
TEST(StoredTexts, SwitchesAreUpperCase) {
  EXPECT_EQ(DescrambleText(kAdminSwitch), L"/NOADMIN");
  EXPECT_EQ(DescrambleText(kLogSwitch), L"/LOG");
  EXPECT_EQ(DescrambleText(kUpdateSwitch), L"/UPDATE");
}

}  // namespace
}  // namespace setup::system
