// One run of the show, set up alike by every host (the window, the page's engine, the headless
// run): a fresh machine on the host, the FM chip plugged in (its channels tapped where the host
// shows them and the core can give them), the chip left out up to the snapshot the host's plan
// for the run names, and the show's order with the host's events.
#pragma once

#include <functional>

#include "driver/demo.h"
#include "machine/fm/fm_chip.h"
#include "machine/machine.h"

namespace gm {

class ShowRun {
  public:
    // How the run starts, on its board: the snapshot the chip is left out to, or null (it must
    // outlive the run's edge there).
    using Plan = std::function<const FmSnapshot*(const PcBoard&)>;

    ShowRun(MachineHost& host, FmChip& chip, bool tapChannels, ShowEvents& events, const Plan& plan)
        : machine(host), channelsTapped(plugged(chip, tapChannels)), skippedTo(skip(plan)),
          demo(machine, events) {}
    ShowRun(const ShowRun&) = delete;
    ShowRun& operator=(const ShowRun&) = delete;

    // From the show's start to its end (or until the host stops it); its exit code.
    int run() {
        const int exitCode = demo.run();
        machine.board().finishAudio();
        return exitCode;
    }

    Machine machine;
    const bool channelsTapped;         // the board gives the channels' signals
    const FmSnapshot* const skippedTo; // the snapshot the chip was left out to, or null
    Demo demo;

  private:
    bool plugged(FmChip& chip, bool tapChannels) {
        machine.board().plugFmChip(&chip);
        return tapChannels && machine.board().tapFmChannels(true);
    }
    const FmSnapshot* skip(const Plan& plan) {
        const FmSnapshot* snapshot = plan(machine.board());
        if (snapshot != nullptr) machine.board().skipFmUntil(*snapshot);
        return snapshot;
    }
};

} // namespace gm
