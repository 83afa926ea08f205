// StderrIsTerminal on Windows: a console (or a terminal's pseudo console).
#include "kit/io/terminal.h"

#include <io.h>
#include <stdio.h>

namespace setupkit {

bool StderrIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

}  // namespace setupkit
