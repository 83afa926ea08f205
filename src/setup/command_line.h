// The command line, read once at start-up into the run's switches; every
// later reader (start-up, the driver, the setup items, the windows) asks
// that one value.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace setup {

// The switches the program was started with.
struct Switches {
  bool NoAdmin = false;  // no administrator question
  bool Log = false;      // the setup's log and Windows Installer's verbose log
  bool Update = false;   // update run
  bool Quiet = false;    // no window and no box; deployment exit codes
  bool Help = false;     // list the switches and end without installing
  // Parameters that are none of the switches above, as given, in order.
  std::vector<std::wstring> Ignored;
};

// Splits the command line into parameters by the setup's own rules (runs of
// code units 1..32 separate, "" where a parameter begins is skipped, double
// quotes delimit stretches and are dropped, a NUL ends the line). Parameter
// 0 is the program path.
std::vector<std::wstring> SplitParameters(std::wstring_view line);

// Reads the switches: each parameter after the program path, upper-cased
// with the system's casing, is compared as a whole with each switch text.
Switches ReadSwitches(platform::Session& session);

// The switches for the log: the recognised ones, then each ignored one
// followed by " (ignored)"; "none" when there are none.
std::wstring DescribeSwitches(const Switches& switches);

// The help box's text: one line per switch the setup understands, short
// enough for one box.
std::wstring HelpText();

}  // namespace setup
