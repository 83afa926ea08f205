// The command-line switch test: the command line is split into parameters
// by the setup's own rules and each parameter after the program path is
// compared, upper-cased, with a stored switch text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "setup/command_line.h"
#include "setup/installer.h"
#include "setup/scrambled_text.h"

namespace setup {
namespace {

bool IsSeparator(wchar_t c) { return c >= 1 && c <= 32; }

// Splits `line` into parameters. Runs of code units 1..32 separate
// parameters; a pair of double quotes where a parameter would begin is
// skipped like a blank; inside a parameter a double quote starts or ends a
// quoted stretch whose blanks belong to the parameter, and the quotes are
// dropped. A NUL ends the line. Parameter 0 is the program path.
std::vector<std::wstring> SplitParameters(std::wstring_view line) {
  const std::size_t end = std::min(line.find(L'\0'), line.size());
  std::vector<std::wstring> parameters;
  std::size_t p = 0;
  for (;;) {
    for (;;) {
      while (p < end && IsSeparator(line[p])) ++p;
      if (p + 1 < end && line[p] == L'"' && line[p + 1] == L'"') {
        p += 2;
      } else {
        break;
      }
    }
    std::wstring parameter;
    while (p < end && !IsSeparator(line[p])) {
      if (line[p] == L'"') {
        ++p;
        while (p < end && line[p] != L'"') parameter.push_back(line[p++]);
        if (p < end) ++p;
      } else {
        parameter.push_back(line[p++]);
      }
    }
    // An empty parameter can only stand at the end of the line.
    if (parameter.empty()) break;
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

}  // namespace

bool HasSwitch(sys::Session& session, std::wstring_view storedSwitch) {
  const std::vector<std::wstring> parameters = SplitParameters(session.CommandLine());
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    if (session.UpperCase(parameters[i]) == DescrambleText(storedSwitch)) return true;
  }
  return false;
}

bool TDataModule1::HasSwitch(std::wstring_view storedSwitch) { return setup::HasSwitch(os.session, storedSwitch); }

}  // namespace setup
