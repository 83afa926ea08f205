// StderrIsTerminal on POSIX systems.
#include "kit/io/terminal.h"

#include <unistd.h>

namespace setupkit {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace setupkit
