// The Windows platform of setup.exe: one instance of each Win32 seam
// implementation, bundled as the setup::platform::Platform the logic runs on.
#pragma once
#include "platform/platform.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_machine.h"
#include "platform/win32/win32_message_boxes.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_session.h"
#include "ui/win32/win32_windows.h"

namespace setup::win32 {

// Owns the Win32 implementations; lives for the whole run.
class Win32Platform {
 public:
  Win32Platform();
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // The bundle handed to the setup's logic; valid while this object lives.
  platform::Platform& Get() { return platform_; }

 private:
  platform::win32::Win32Registry registry_;
  platform::win32::Win32FileSystem files_;
  platform::win32::Win32Processes processes_;
  platform::win32::Win32Machine machine_;
  platform::win32::Win32Session session_;
  platform::win32::Win32MessageBoxes boxes_;
  ui::win32::Win32Windows windows_;
  platform::Platform platform_;
};

}  // namespace setup::win32
