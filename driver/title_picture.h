// The show's own title picture: the frame on the screen while the title shows its caption
// GRAVEL MOON, computed by running the show's start on a machine of its own (about a tenth of
// a second). The window's icon is made from it.
#pragma once

#include "machine/board/scanout.h"

namespace gm {

// The frame number at which the picture is taken: the middle of the title's third caption.
inline constexpr int64_t kTitlePictureFrame = 351;

void titlePicture(IndexedFrame& picture);

} // namespace gm
