#include "scenes/graphics/title_scene.h"

#include "scenes/stand_in_wait.h"

namespace gm {

void titleScene(Machine& machine) {
    machine.selectScreen(ScreenKind::Graphics);
    waitFramesOrSpace(machine, 840, true);
}

} // namespace gm
