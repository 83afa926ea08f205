// Splitting command texts into arguments and quoting them for Windows.
#include "kit/io/command_line.h"

#include "kit/core/diagnostic_codes.h"
#include "kit/core/kit_error.h"

namespace setupkit {

std::vector<std::string> SplitCommandText(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
      continue;
    }
    inArgument = true;
    if (ch == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos)
        throw KitError(codes::kSignCommand, "the ' at character " + std::to_string(i + 1) + " is not closed");
      current.append(text.substr(i + 1, end - i - 1));
      i = end;
    } else if (ch == '"') {
      std::size_t j = i + 1;
      for (;; ++j) {
        if (j >= text.size())
          throw KitError(codes::kSignCommand, "the \" at character " + std::to_string(i + 1) + " is not closed");
        if (text[j] == '"') break;
        if (text[j] == '\\' && j + 1 < text.size() && (text[j + 1] == '"' || text[j + 1] == '\\')) ++j;
        current += text[j];
      }
      i = j;
    } else {
      current += ch;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

std::string SubstitutePaths(std::string_view argument, std::string_view in, std::string_view out) {
  std::string result;
  for (std::size_t i = 0; i < argument.size();) {
    if (argument.substr(i, 4) == "{in}") {
      result += in;
      i += 4;
    } else if (argument.substr(i, 5) == "{out}") {
      result += out;
      i += 5;
    } else {
      result += argument[i++];
    }
  }
  return result;
}

std::wstring WindowsCommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += argument;
      continue;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t ch : argument) {
      if (ch == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes in front of a quote are doubled, and the quote escaped.
      line.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += ch;
    }
    line.append(backslashes * 2, L'\\');  // in front of the closing quote
    line += L'"';
  }
  return line;
}

}  // namespace setupkit
