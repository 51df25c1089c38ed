// The raster primitives of the 320 x 200, 256-colour screen: a clipped line with a 16-bit style
// pattern, a filled box and a single pixel. All three write the frame buffer directly, clip to
// the graphics screen's clipping rectangle and read colour -1 as the current foreground colour.
// They cost no virtual time and contain no safe point.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace gm {

inline constexpr int16_t kForegroundColour = -1;
inline constexpr uint16_t kSolidStyle = 0xFFFF;

// Both end points included. Style bit 15 governs the first pixel traced from the left end (a
// vertical line from its first end point), repeating every 16 pixels; a clear bit leaves the pixel.
void drawLine(Machine& machine, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
              uint16_t style = kSolidStyle);

// Every pixel between the two corners, both included, in either order, clipped.
void fillBox(Machine& machine, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

// One pixel; a point off the screen is ignored.
void setPixel(Machine& machine, int16_t x, int16_t y, int16_t colour);

} // namespace gm
