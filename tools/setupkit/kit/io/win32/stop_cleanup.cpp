// StopCleanup on Windows: a console control handler, which Windows runs on a
// thread of its own, deletes the temporary files and lets the default
// handling end the process.
#include <windows.h>

#include "kit/io/workspace.h"

namespace setupkit {

namespace {
BOOL WINAPI OnStop(DWORD) {
  DeleteTemporariesForExit();
  return FALSE;  // the next handler, the default one, ends the process
}
}  // namespace

struct StopCleanup::Impl {};

StopCleanup::StopCleanup() : impl_(nullptr) { ::SetConsoleCtrlHandler(OnStop, TRUE); }

StopCleanup::~StopCleanup() { ::SetConsoleCtrlHandler(OnStop, FALSE); }

}  // namespace setupkit
