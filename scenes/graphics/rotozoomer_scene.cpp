#include "scenes/graphics/rotozoomer_scene.h"

#include "scenes/stand_in_wait.h"

namespace gm {

void rotozoomerScene(Machine& machine) {
    machine.setGraphicsMode();
    waitFramesOrSpace(machine, 600, true);
}

} // namespace gm
