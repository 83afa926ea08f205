// The process runner: starts a program from a command line, waits for it
// without a time limit and returns its exit code.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/step_log.h"
#include "system/info_channel.h"

namespace setup::system {

// Starts `command` + " " + `parameters` and waits; `application`, when
// given, is the full path of the program to run (the command line stays as
// built). Returns the exit code, 1 when the program could not be started
// (the user has been told through `info`). Logs the start and the end.
std::uint32_t RunAndWait(platform::Platform& os, platform::StepLog& log, InfoChannel& info, const std::wstring& command,
                         const std::wstring& parameters, std::uint16_t showWindow, const std::wstring& application = {});

}  // namespace setup::system
