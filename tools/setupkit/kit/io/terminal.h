// Whether the builder's standard error goes to a terminal (progress is drawn
// as one changing line there, and written as plain lines elsewhere).
#pragma once

namespace setupkit {

// True when standard error is a terminal or console.
bool StderrIsTerminal();

}  // namespace setupkit
