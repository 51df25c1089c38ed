// The size of a capture's picture with the music view (--view music): the show at 4:3 and the
// view beside it.
#pragma once

#include "host/common/pixel_size.h"

namespace gm {

inline constexpr PixelSize kMusicViewFrameSize{1920, 1080};

} // namespace gm
