// How the routines of a run tell the user something: the one information
// box, or, in a run that shows nothing, the log alone. The run chooses its
// way once at start-up (setup/conversation.h); the routines below the
// driver see only this.
#pragma once
#include <string>

namespace setup::system {

// Receives the run's information messages.
class InfoChannel {
 public:
  virtual ~InfoChannel() = default;
  // Tells the user `text` (caption "Info", information icon, OK) and logs it.
  virtual void ShowInfo(const std::wstring& text) = 0;
};

}  // namespace setup::system
