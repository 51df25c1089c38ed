// Ctrl+C, SIGTERM and SIGHUP stop the show at its next retrace edge, the way Esc does, so that
// every output is finished as a shorter whole file. The handler only records the signal; a
// second one ends the program at once, after removing the temporary files of outputs that were
// not finished.
#pragma once

#include <string>

namespace gm {

void installStopSignals();
// The first stop signal received, or 0.
int stopSignal();
// "SIGINT", "SIGTERM" or "SIGHUP".
const char* stopSignalName(int signal);

// A temporary file to remove if the program is ended at once; the slot to release, or -1 when
// every slot is taken (the file is then left behind in that case only).
int holdScratchFile(const std::string& path);
void releaseScratchFile(int slot);

} // namespace gm
