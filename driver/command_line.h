// The command line: parses the options and runs the chosen host. Gives the process exit code.
#pragma once

namespace gm {

int runCommandLine(int argc, char** argv);

} // namespace gm
