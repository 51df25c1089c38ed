// The wireframe torus tumbling over the star field.
// Stand-in until the scene is drawn: it sets the screen up as the scene does and waits as long
// as the scene runs, or until the space bar.
#pragma once

#include "machine/machine.h"

namespace gm {

void wireframeScene(Machine& machine);

} // namespace gm
