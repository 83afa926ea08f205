// Command texts as argument lists: the signing command's text split into
// arguments without a shell, and an argument list put back together as a
// Windows command line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace setupkit {

// Splits `text` into arguments:
// - blanks (space, tab, line breaks) separate arguments;
// - '…' takes everything up to the next ' as it is;
// - "…" takes everything up to the next unescaped ", where \" stands for "
//   and \\ for \ (any other backslash is kept);
// - outside quotes a backslash is an ordinary character (Windows paths);
// - quoted and unquoted pieces next to each other form one argument, and ""
//   is an empty argument.
// Nothing else is special: no variables, globs, pipes or redirections.
// Raises KitError for a quote that is not closed.
std::vector<std::string> SplitCommandText(std::string_view text);

// `argument` with every "{in}" replaced by `in` and every "{out}" by `out`.
std::string SubstitutePaths(std::string_view argument, std::string_view in, std::string_view out);

// The command line Windows hands a program for `arguments`: each argument
// quoted where needed so that the program's C runtime splits it back the
// same way (backslashes doubled only in front of a quote).
std::wstring WindowsCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace setupkit
