// gravel-moon: runs the show in a window with sound, or headless to record it.
#include "driver/command_line.h"

int main(int argc, char** argv) { return gm::runCommandLine(argc, argv); }
