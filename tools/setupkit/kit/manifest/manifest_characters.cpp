// Finds characters outside ASCII where the TOML parser must not meet them.
#include "kit/manifest/manifest_characters.h"

#include <string>

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"

namespace setupkit {
namespace {

enum class Region { Outside, Comment, Basic, Literal, MultiBasic, MultiLiteral };

bool IsHorizontalSpace(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsHorizontalSpace(c) || c == '\n' || c == '\r'; }
bool IsNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Whether three `quote` characters start at `at`.
bool Triple(std::string_view text, std::size_t at, char quote) {
  return text.substr(at, 3) == std::string(3, quote);
}

}  // namespace

void RefuseMisplacedNonAscii(std::string_view text, std::string_view shownAs) {
  std::size_t line = 1, column = 0;
  Region place = Region::Outside;
  // The last character on this line that is no blank ('\n': none yet). A quote
  // opens a string only where a key or a value may begin, as the parser
  // sees it; anywhere else the parser takes what follows as bare text.
  char previous = '\n';
  const auto opens = [&] { return std::string_view("\n=[,{.").find(previous) != std::string_view::npos; };
  const auto refuse = [&](const char* what) {
    throw KitError(
        codes::kManifestSyntax, what,
        setupkit::Place{std::string(shownAs), static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)});
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Columns count characters: UTF-8 continuation bytes add none.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    const char current = c;
    switch (place) {
      case Region::Outside:
        if (IsNonAscii(c)) refuse("a character outside ASCII belongs in a quoted string or a comment");
        if (c == '#') place = Region::Comment;
        if (c == '"' && opens()) {
          place = Triple(text, i, '"') ? Region::MultiBasic : Region::Basic;
          if (place == Region::MultiBasic) i += 2, column += 2;
        }
        if (c == '\'' && opens()) {
          place = Triple(text, i, '\'') ? Region::MultiLiteral : Region::Literal;
          if (place == Region::MultiLiteral) i += 2, column += 2;
        }
        break;
      case Region::Comment:
        if (c == '\n') place = Region::Outside;
        break;
      case Region::Basic:
      case Region::Literal:
        if (c == '\n') place = Region::Outside;  // unterminated: the parser refuses it
        if (place == Region::Basic && c == '\\') {
          ++i;  // a single-line escape is checked by the parser without further ado
          if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
          if (i < text.size() && text[i] == '\n') place = Region::Outside, ++line, column = 0;
        }
        if ((place == Region::Basic && c == '"') || (place == Region::Literal && c == '\'')) place = Region::Outside;
        break;
      case Region::MultiBasic:
        if (c == '\\') {
          // An escape, or a line-ending backslash: the parser tests what
          // follows against its whitespace table.
          std::size_t next = i + 1;
          if (next < text.size() && IsNonAscii(text[next])) {
            ++column;
            refuse("a character outside ASCII cannot follow a backslash");
          }
          if (next < text.size() && IsSpace(text[next])) {
            while (next < text.size() && IsSpace(text[next])) {
              if (text[next] == '\n') ++line, column = 0;
              else ++column;
              ++next;
            }
            if (next < text.size() && IsNonAscii(text[next])) {
              ++column;
              refuse("a character outside ASCII cannot start the text after a line-ending backslash");
            }
            i = next - 1;
          } else if (next < text.size()) {
            ++column;
            i = next;
          }
        } else if (Triple(text, i, '"')) {
          // Up to two more quotes belong to the text before the closing three.
          std::size_t run = 0;
          while (i + run < text.size() && text[i + run] == '"') ++run;
          i += run - 1;
          column += run - 1;
          place = Region::Outside;
        }
        break;
      case Region::MultiLiteral:
        if (Triple(text, i, '\'')) {
          std::size_t run = 0;
          while (i + run < text.size() && text[i + run] == '\'') ++run;
          i += run - 1;
          column += run - 1;
          place = Region::Outside;
        }
        break;
    }
    if (current != ' ' && current != '\t') previous = current;
  }
}

}  // namespace setupkit
