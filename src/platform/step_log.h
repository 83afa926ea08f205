// The run's log as every folder's routines write into it: one line per
// step. The log is a help, never a condition: a writer drops what it cannot
// write. The setup's own log file (setup/setup_log.h) is the writer of a run.
#pragma once
#include <string>
#include <string_view>

namespace setup::platform {

// Receives the run's log lines.
class StepLog {
 public:
  virtual ~StepLog() = default;
  // Writes one line; a closed or failing log drops it silently.
  virtual void Write(std::wstring_view text) = 0;
};

// The text in double quotes, for naming texts and paths in log lines.
inline std::wstring Quoted(std::wstring_view text) { return L"\"" + std::wstring(text) + L"\""; }

}  // namespace setup::platform
