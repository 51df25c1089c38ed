// The opening scene: the star field with the six title captions.
// Stand-in until the scene is drawn: it sets the screen up as the scene does and waits as long
// as the scene runs, or until the space bar.
#pragma once

#include "machine/machine.h"

namespace gm {

void titleScene(Machine& machine);

} // namespace gm
