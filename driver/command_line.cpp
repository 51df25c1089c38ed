#include "driver/command_line.h"

#include <cstdio>
#include <string_view>

#include "data/data_stream.h"
#include "driver/demo.h"
#include "host/headless_host.h"
#include "machine/machine.h"

namespace gm {

namespace {

// A headless run without a stop time ends once the end scroller has shown its list.
class EndAfterScrollerCycle : public ShowEvents {
  public:
    void scrollerCycleDone(Machine& machine) override { machine.keyEvent(kScanSpace); }
};

} // namespace

int runCommandLine(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--dump-stream") {
        for (int16_t item : sections::kStream) std::printf("%d\n", item);
        return 0;
    }
    HeadlessHost host;
    Machine machine(host);
    EndAfterScrollerCycle events;
    Demo demo(machine, events);
    return demo.run();
}

} // namespace gm
