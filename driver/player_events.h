// The show's moments the player keeps: when each scene starts in the run. Passes every moment on
// to `also` too, when given (a headless run ends after the end scroller's list).
#pragma once

#include "host/player/show_player.h"
#include "scenes/show_events.h"

namespace gm {

class PlayerEvents : public ShowEvents {
  public:
    explicit PlayerEvents(ShowPlayer& player, ShowEvents* also = nullptr) : player_(player), also_(also) {}
    void sceneStarting(int scene, Machine& machine) override {
        player_.sceneStarting(scene, machine.board().now());
        if (also_ != nullptr) also_->sceneStarting(scene, machine);
    }
    void scrollerCycleDone(Machine& machine) override {
        if (also_ != nullptr) also_->scrollerCycleDone(machine);
    }

  private:
    ShowPlayer& player_;
    ShowEvents* also_;
};

} // namespace gm
