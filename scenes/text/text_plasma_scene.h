// The green shade-character plasma on the 80 x 50 text screen, with its falling caption.
// Stand-in until the scene is drawn: it sets the screen up as the scene does and waits as long
// as the scene runs, or until the space bar.
#pragma once

#include "machine/machine.h"

namespace gm {

void textPlasmaScene(Machine& machine);

} // namespace gm
