#include "scenes/graphics/wireframe_scene.h"

#include "scenes/stand_in_wait.h"

namespace gm {

void wireframeScene(Machine& machine) { waitFramesOrSpace(machine, 2400, true); }

} // namespace gm
