// The command line: splitting into parameters, the switch tests, the log's
// list of switches and the help text.
#include "setup/command_line.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "system/scrambled_text.h"
#include "system/stored_texts.h"

namespace setup {
namespace {

bool IsSeparator(wchar_t c) { return c >= 1 && c <= 32; }

// One switch: its stored text, where its flag lives, and its help line.
struct SwitchRule {
  std::wstring_view stored;
  bool Switches::*flag;
  std::wstring_view help;
};

// In the order of the log and the help box. The two help switches share a flag.
const SwitchRule kRules[] = {
    {system::kAdminSwitch, &Switches::NoAdmin, L"No administrator question."},
    {system::kLogSwitch, &Switches::Log, L"Write setup.log and install.log."},
    {system::kUpdateSwitch, &Switches::Update, L"Update run, no welcome screen."},
    {system::kQuietSwitch, &Switches::Quiet, L"No windows, no messages; exit codes."},
    {system::kHelpSwitch, &Switches::Help, L"This list; nothing is installed."},
    {system::kShortHelpSwitch, &Switches::Help, {}},
};

}  // namespace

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

Switches ReadSwitches(platform::Session& session) {
  Switches switches;
  const std::vector<std::wstring> parameters = SplitParameters(session.CommandLine());
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    const std::wstring upper = session.UpperCase(parameters[i]);
    bool known = false;
    for (const SwitchRule& rule : kRules) {
      if (upper == system::DescrambleText(rule.stored)) {
        switches.*rule.flag = true;
        known = true;
      }
    }
    if (!known) switches.Ignored.push_back(parameters[i]);
  }
  return switches;
}

std::wstring DescribeSwitches(const Switches& switches) {
  std::wstring list;
  const auto add = [&list](std::wstring_view text) {
    if (!list.empty()) list += L' ';
    list += text;
  };
  for (const SwitchRule& rule : kRules) {
    // The help switch is named once, by its long form.
    if (rule.help.empty()) continue;
    if (switches.*rule.flag) add(system::DescrambleText(rule.stored));
  }
  for (const std::wstring& ignored : switches.Ignored) add(ignored + L" (ignored)");
  return list.empty() ? L"none" : list;
}

std::wstring HelpText() {
  std::wstring text = system::DescrambleText(system::kHelpIntroduction) + L"\r\r";
  for (const SwitchRule& rule : kRules) {
    if (rule.help.empty()) continue;
    std::wstring name = system::DescrambleText(rule.stored);
    if (rule.flag == &Switches::Help) name = system::DescrambleText(system::kShortHelpSwitch) + L" or " + name;
    text += name + L"\t" + std::wstring(rule.help) + L"\r";
  }
  text += L"\r" + system::DescrambleText(system::kHelpClosing);
  return text;
}

}  // namespace setup
