// The pieces behind setupkit's results for programs and its signing step:
// the list of diagnostic codes against its documentation, splitting
// "file:line:column: message", the signing command's splitting and Windows
// quoting, the dependency file's escaping and SHA-256.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "kit/commands/depfile.h"
#include "kit/core/diagnostics.h"
#include "kit/core/json_text.h"
#include "kit/core/kit_error.h"
#include "kit/io/command_line.h"
#include "kit/pack/sha256.h"

namespace setupkit {
namespace {

TEST(SetupkitDiagnostics, CodeListMatchesItsDocumentation) {
  std::ifstream in(std::string(SETUPKIT_SOURCE_ROOT) + "/docs/diagnostics.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  const std::regex row(R"(\n\| `([a-z0-9-]+)` \| (error|warning) \| ([^\n]*) \|)");
  std::vector<std::string> documented, known;
  for (std::sregex_iterator m(doc.begin(), doc.end(), row), end; m != end; ++m) {
    documented.push_back((*m)[1].str() + " " + (*m)[2].str());
  }
  for (const DiagnosticCode& c : DiagnosticCodes()) {
    known.push_back(std::string(c.code) + (c.severity == Severity::Error ? " error" : " warning"));
  }
  EXPECT_EQ(documented, known);
}

TEST(SetupkitDiagnostics, ThePlaceIsShownWhereItIsKnown) {
  struct Case {
    Place place;
    std::string library, shown;  // PlacedText (what()), DiagnosticText (stderr)
  };
  const Case cases[] = {
      {{"m.toml", 4, 10}, "m.toml:4:10: item 1: x", "m.toml:4:10: item 1: x [manifest-value]"},
      {{"C:\\work\\m.toml", 12, 3},
       "C:\\work\\m.toml:12:3: item 1: x",
       "C:\\work\\m.toml:12:3: item 1: x [manifest-value]"},
      {{"m.toml", 0, 7}, "item 1: x", "m.toml: item 1: x [manifest-value]"},  // no line, no column
      {{}, "item 1: x", "item 1: x [manifest-value]"},
  };
  for (const Case& c : cases) {
    const Diagnostic d = MakeDiagnostic("manifest-value", "item 1: x", c.place);
    EXPECT_EQ(PlacedText(d), c.library) << c.library;
    EXPECT_EQ(DiagnosticText(d), c.shown) << c.shown;
    EXPECT_EQ(KitError("manifest-value", "item 1: x", c.place).what(), c.library);
  }
}

TEST(SetupkitDiagnostics, ErrorsCarryTheCodeTheyWereRaisedWith) {
  // A message of several lines is one problem per line, each coded and placed.
  const std::vector<Diagnostic> coded = ErrorDiagnostics(KitError("sign-failed", "one\n\ntwo", Place{"s.exe"}));
  ASSERT_EQ(coded.size(), 2u);
  EXPECT_EQ(coded[1].code, "sign-failed");
  EXPECT_EQ(coded[1].file, "s.exe");
  EXPECT_EQ(coded[1].message, "two");
  // The words never choose the code.
  EXPECT_EQ(ErrorDiagnostics(KitError("stub-invalid", "m.toml:1:1: item 1: not found (x)"))[0].code, "stub-invalid");
  EXPECT_EQ(ErrorDiagnostics(std::runtime_error("boom"))[0].code, "internal");
  EXPECT_EQ(ErrorDiagnostics(KitError(std::vector<Diagnostic>{}))[0].code, "internal");
}

TEST(SetupkitDiagnostics, JsonTextStaysValidForBytesThatAreNoUtf8) {
  // A path on Linux may hold any bytes; the document must stay JSON.
  EXPECT_EQ(JsonString("a\xFF" "b\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3"),
            "\"a\xEF\xBF\xBD" "b\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\"");
  EXPECT_EQ(JsonString("\xC0\xAF\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(SetupkitSigning, CommandTextSplitsWithoutAShell) {
  struct Case {
    std::string text;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"tool sign -in {in} -out {out}", {"tool", "sign", "-in", "{in}", "-out", "{out}"}},
      {"  a\t b\n", {"a", "b"}},
      {"'C:\\Program Files\\x.exe' /f \"my cert.pfx\"", {"C:\\Program Files\\x.exe", "/f", "my cert.pfx"}},
      {"a\\b \"q\\\"u\\\\o\\te\"", {"a\\b", "q\"u\\o\\te"}},
      {"x'$HOME;|>'y \"\" `z`", {"x$HOME;|>y", "", "`z`"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandText(c.text), c.arguments) << c.text;
  EXPECT_THROW(SplitCommandText("a 'b"), KitError);
  EXPECT_THROW(SplitCommandText("a \"b\\\""), KitError);
  EXPECT_EQ(SubstitutePaths("/out:{out}{in}{ini}", "I", "O"), "/out:OI{ini}");
}

TEST(SetupkitSigning, WindowsCommandLineQuotesForTheCRuntime) {
  EXPECT_EQ(WindowsCommandLine({L"signtool", L"sign", L"/f", L"C:\\my certs\\v.pfx"}),
            L"signtool sign /f \"C:\\my certs\\v.pfx\"");
  EXPECT_EQ(WindowsCommandLine({L"a", L"", L"say \"hi\"", L"C:\\dir with blank\\"}),
            L"a \"\" \"say \\\"hi\\\"\" \"C:\\dir with blank\\\\\"");
  EXPECT_EQ(WindowsCommandLine({L"x\\\\\"y"}), L"\"x\\\\\\\\\\\"y\"");
}

TEST(SetupkitDepfile, PathsAreAbsoluteEscapedAndListedOnce) {
  const std::string text = DepfileText("/b/Setup 1.exe", {"/s/my file 1.txt", "/s/cost", "/s/my file 1.txt"});
  EXPECT_EQ(text, "/b/Setup\\ 1.exe: \\\n  /s/my\\ file\\ 1.txt \\\n  /s/cost\n");
  EXPECT_TRUE(DepfileText("rel.exe", {}).starts_with(std::filesystem::current_path().string() + "/rel.exe:"));
  EXPECT_THROW(DepfileText("/b/x.exe", {"/s/line\nbreak"}), KitError);
}

TEST(SetupkitSha256, KnownDigests) {
  const auto digest = [](const std::string& text, std::size_t piece) {
    Sha256 sha;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::string part = text.substr(at, piece);
      sha.Add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    }
    return sha.HexDigest();
  };
  EXPECT_EQ(digest("", 1), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc", 1), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, two.size()}) {
    EXPECT_EQ(digest(two, piece), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1") << piece;
  }
  EXPECT_EQ(digest(std::string(1000000, 'a'), 4096), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace setupkit
