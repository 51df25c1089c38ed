// Ctrl+F5 in the window: the current frame as an indexed PNG at its native size in the working
// folder, named gravel-moon-0001.png, gravel-moon-0002.png, ...: the first free name, so no
// earlier screenshot is ever overwritten.
#pragma once

#include <string>

#include "machine/board/scanout.h"

namespace gm {

// Writes the frame under the first free name in `folder` and gives that name; throws
// OutputError when it cannot.
std::string saveScreenshot(const IndexedFrame& frame, const std::string& folder);

} // namespace gm
