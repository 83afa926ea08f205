// setupkit: builds, inspects, verifies and extracts setup files.
#include "kit/commands/cli.h"

int main(int argc, char** argv) { return setupkit::RunSetupKit(argc, argv); }
