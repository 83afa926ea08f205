// setupkit's command line: build, inspect, verify and extract.
#pragma once

namespace setupkit {

// Runs setupkit with its command-line arguments. Exit code 0 on success,
// 1 on failure (message on stderr), 2 on a usage error.
int RunSetupKit(int argc, char** argv);

}  // namespace setupkit
