// Moments of the show that a host may want to act on (a headless run ends after the end
// scroller has shown its list once). The scenes never depend on what the host does.
#pragma once

#include "machine/machine.h"

namespace gm {

// The five scenes, in the order the show runs them.
inline constexpr int kSceneCount = 5;

class ShowEvents {
  public:
    virtual ~ShowEvents() = default;
    // Scene `scene` (0 the title ... 4 the end scroller) starts now.
    virtual void sceneStarting(int /*scene*/, Machine&) {}
    // The end scroller has just shown its whole list once.
    virtual void scrollerCycleDone(Machine&) {}
};

// Ends the show once the end scroller has shown its list: a virtual press of the space bar, as a
// viewer would give. A headless run without a stop time uses it.
class EndAfterScrollerCycle : public ShowEvents {
  public:
    void scrollerCycleDone(Machine& machine) override { machine.board().keyEvent(kScanSpace); }
};

} // namespace gm
