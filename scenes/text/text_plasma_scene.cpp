#include "scenes/text/text_plasma_scene.h"

#include "scenes/stand_in_wait.h"

namespace gm {

void textPlasmaScene(Machine& machine) {
    machine.setTextMode80x50();
    waitFramesOrSpace(machine, 2510, true);
}

} // namespace gm
