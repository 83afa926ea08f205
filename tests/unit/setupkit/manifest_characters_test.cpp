// Characters outside ASCII in a manifest: taken in strings and comments,
// refused with their place anywhere the TOML parser would test them against
// its whitespace table.
#include <gtest/gtest.h>

#include <string>

#include "kit/core/kit_error.h"
#include "kit/manifest/manifest.h"
#include "kit/manifest/manifest_characters.h"
#include "setupkit_fixture.h"

namespace setupkit {
namespace {

TEST(ManifestCharacters, NonAsciiOnlyInStringsAndComments) {
  struct Case {
    const char* name;
    std::string text;
    std::string refusal;  // empty: passes the check
  };
  const Case cases[] = {
      {"basic string", "title = \"Caf\xC3\xA9\"\n", ""},
      {"literal string", "title = 'Caf\xC3\xA9'\n", ""},
      {"multi-line strings", "a = \"\"\"\nCaf\xC3\xA9 \"\"\"\"\nb = '''\xC3\xA9'''''\n", ""},
      {"comment", "# Caf\xC3\xA9\ntitle = \"x\" # \xEF\xBB\xBB\n", ""},
      {"quoted key", "\"\xC3\xA9\" = 1\n", ""},
      {"escaped quote before it", "a = \"\\\"\xC3\xA9\"\n", ""},
      {"unquoted value", "title = Caf\xC3\xA9\n", "m.toml:1:12: a character outside ASCII belongs in a quoted string"},
      {"bare key", "[package]\n\xC3\xA9 = 1\n", "m.toml:2:1: a character outside ASCII belongs"},
      {"after a string", "title = \"x\"\xC3\xA9\n", "m.toml:1:12: a character outside ASCII belongs"},
      {"after a multi-line string", "a = '''x'''\xEF\xBB\xBB", "m.toml:1:12: a character outside ASCII belongs"},
      {"presentation form alone", "\xEF\xBB\xBB", "m.toml:1:1: a character outside ASCII belongs"},
      {"quote where no string can begin", "a = 0\"\xC5\xBF\"\n", "m.toml:1:7: a character outside ASCII belongs"},
      {"quote after a NUL", std::string("a = 0\0\"\xC5\xBF\"\n", 10), "m.toml:1:8: a character outside ASCII belongs"},
      {"escaped in a multi-line string", "a = \"\"\"x\\\xC3\xA9\"\"\"\n", "m.toml:1:10: a character outside ASCII cannot follow"},
      {"after a line-ending backslash", "a = \"\"\"x\\\n   \xC3\xA9\"\"\"\n",
       "m.toml:2:4: a character outside ASCII cannot start the text after a line-ending backslash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal;
    try {
      RefuseMisplacedNonAscii(c.text, "m.toml");
    } catch (const KitError& e) {
      refusal = e.what();
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    }
  }
}

TEST(ManifestCharacters, TheReaderRefusesAnUnquotedLatin1Title) {
  testing::TempFolder dir;
  testing::WriteText(dir / "a.txt", "hello");
  const std::string items = "[[item]]\nsource = \"a.txt\"\nkind = \"copy\"\nparameters = \"[APPDATAFOLDER]\"\n";
  EXPECT_EQ(ParseManifest("[package]\ntitle = \"Caf\xC3\xA9\"\n" + items, dir.path(), "m.toml").title, "Caf\xE9");
  try {
    ParseManifest("[package]\ntitle = Caf\xC3\xA9\n" + items, dir.path(), "m.toml");
    ADD_FAILURE() << "accepted";
  } catch (const KitError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("m.toml:2:12: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace setupkit
