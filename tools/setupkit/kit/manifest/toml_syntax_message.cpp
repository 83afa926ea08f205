// Plain wording for the TOML reader's syntax errors.
#include "kit/manifest/toml_syntax_message.h"

namespace setupkit {
namespace {

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text of line `line` (1-based), without its line break.
std::string_view LineOf(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < line; ++n) {
    const std::size_t next = text.find('\n', start);
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  const std::size_t end = text.find('\n', start);
  std::string_view found = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
  return found;
}

// The first name in single quotes in `description` ("... existing string 'title'").
std::string QuotedName(std::string_view description) {
  const std::size_t open = description.rfind('\'', description.size() >= 2 ? description.size() - 2 : 0);
  const std::size_t first = description.find('\'');
  if (first == std::string_view::npos || open == std::string_view::npos || open <= first) return {};
  return std::string(description.substr(first + 1, open - first - 1));
}

}  // namespace

SyntaxMessage PlainSyntaxMessage(std::string_view description, std::string_view manifest, std::size_t line,
                                 std::size_t column) {
  SyntaxMessage m{line, column, {}};
  const std::string_view text = LineOf(manifest, line);
  const bool inString = Has(description, "parsing string") || Has(description, "parsing literal string") ||
                        Has(description, "parsing multi-line");
  // The control character the reader stopped at is the line break when the
  // line itself holds none.
  bool atLineEnd = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') atLineEnd = false;
  }
  if (inString && Has(description, "control characters") && atLineEnd) {
    // Point at the quote that opened the text.
    const std::size_t equals = text.find('=');
    const std::size_t quote = text.find_first_of("\"'", equals == std::string_view::npos ? 0 : equals);
    if (quote != std::string_view::npos) m.column = quote + 1;
    m.text = "the quoted text is not closed on its line: end it with the same quote it begins with "
             "(a text runs over several lines only between triple quotes \"\"\")";
  } else if (inString && Has(description, "control characters")) {
    m.text = "a quoted text holds a control character: write it as an escape, such as \\t or \\u0007";
  } else if (inString && Has(description, "end-of-file")) {
    m.text = "a quoted text is not closed before the end of the file: end it with the quotes it begins with";
  } else if (Has(description, "unknown escape sequence")) {
    m.text = "a backslash in a double-quoted text begins an escape, and " + QuotedName(description) +
             " is none: write a backslash as \\\\, or put a path in single quotes ('C:\\Tools')";
  } else if (Has(description, "expected '='")) {
    m.text = "a key must be followed by \"=\" and its value, as in title = \"Quorvix\"";
  } else if (Has(description, "expected value")) {
    m.text = "the key has no value after \"=\"";
  } else if (Has(description, "could not determine value type") || Has(description, "parsing boolean")) {
    m.text = "the value is not a quoted text, a number, true or false: put a text between double quotes, "
             "as in kind = \"run\"";
  } else if (Has(description, "expected a comment or whitespace")) {
    m.text = "something follows the value on its line: only a comment (# ...) may follow; "
             "a text with spaces goes between quotes";
  } else if (Has(description, "table header") && Has(description, "expected ']'")) {
    m.text = "the table header is not closed: end it with \"]\" ([package]) or \"]]\" ([[item]])";
  } else if (Has(description, "cannot redefine existing")) {
    const std::string name = QuotedName(description);
    m.text = (name.empty() ? std::string("a key") : "\"" + name + "\"") +
             " is given twice; each key appears once in its table (each [[item]] begins a new table)";
  } else if (Has(description, "parsing array") && Has(description, "end-of-file")) {
    m.text = "a list is not closed: end it with \"]\"";
  } else if (Has(description, "expected keys, tables")) {
    m.text = "a line must begin with a key (key = value), a table header ([package], [[item]]) or a comment (#)";
  } else {
    // What the reader said, without its "Error while parsing ...: " preamble.
    const std::size_t colon = description.find(": ");
    m.text = std::string(colon == std::string_view::npos ? description : description.substr(colon + 2));
  }
  return m;
}

}  // namespace setupkit
