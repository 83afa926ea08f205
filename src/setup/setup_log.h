// The setup's own log, written with the log switch beside the Windows
// Installer log: the run's StepLog (platform/step_log.h), one line per
// step, each with the local time. The log is a help, never a condition: a log that cannot be created or written is
// dropped silently and the installation goes on. Used on the GUI thread only.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/step_log.h"

namespace setup {

class SetupLog final : public platform::StepLog {
 public:
  // A closed log: Write does nothing until Open succeeds.
  explicit SetupLog(platform::Platform& platform) : os_(platform) {}
  SetupLog(const SetupLog&) = delete;
  SetupLog& operator=(const SetupLog&) = delete;

  // Creates (or empties) the log file; when that fails the log stays closed.
  void Open(const std::wstring& path);
  // Appends "YYYY-MM-DD hh:mm:ss.mmm  text" as one UTF-8 line; control
  // characters in `text` become blanks. A failing write closes the log.
  void Write(std::wstring_view text) override;

 private:
  platform::Platform& os_;
  std::unique_ptr<platform::OutputFile> file_;
};

}  // namespace setup
