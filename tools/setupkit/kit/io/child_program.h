// Running another program without a shell (the signing tool), and the
// process questions the workspace cleanup asks. One implementation per
// system: kit/io/posix/child_program.cpp (POSIX), kit/io/win32/child_program.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace setupkit {

// Runs `arguments[0]` (looked up in PATH when it names no folder) with the
// other arguments exactly as given, no shell in between, and waits for it.
// Its standard output goes to setupkit's standard error, so that setupkit's
// own output stays readable. It is recorded as the running child while it
// runs (RecordRunningChild). Gives its exit code (128 + the signal when a
// signal ended it); raises KitError when it cannot be started.
int RunProgram(const std::vector<std::string>& arguments);

// Asks the recorded child program to end, and ends it when it does not
// within a few seconds.
void EndChildProgram(std::intptr_t child);

// Whether a process with this id exists (a process that cannot be asked
// counts as existing).
bool ProcessExists(unsigned long pid);

}  // namespace setupkit
