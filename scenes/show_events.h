// Moments of the show that a host may want to act on (a headless run ends after the end
// scroller has shown its list once). The scenes never depend on what the host does.
#pragma once

namespace gm {

class Machine;

class ShowEvents {
  public:
    virtual ~ShowEvents() = default;
    // The end scroller has just shown its whole list once.
    virtual void scrollerCycleDone(Machine&) {}
};

} // namespace gm
