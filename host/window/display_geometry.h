// Where the picture goes in the window. Both screen modes are shown at 4:3, as a CRT showed
// them (a 320 x 200 pixel is 1.2 times as tall as wide), centred with black bars on the sides
// or above and below. The sharp scaling first enlarges the frame by whole numbers (each pixel
// a block of equal size) to at least the final size, then lets the smooth filter shrink it the
// rest of the way: edges stay crisp and no pixel comes out wider than its neighbours.
#pragma once

#include "host/common/pixel_size.h"
#include "host/music_view/rgb_canvas.h" // PixelRect, the one rectangle of pixels of every host

namespace gm {

// Sharp: whole-number enlargement, then smooth to size. Nearest: straight nearest-neighbour.
enum class Scaling { Sharp, Nearest };

inline constexpr PixelSize kMinimumDefaultWindow{640, 480};
// The window is never made smaller than this.
inline constexpr PixelSize kMinimumWindow{320, 240};

// The largest 4:3 rectangle centred in an output of the given size.
PixelRect letterbox4x3(PixelSize output);
// The same inside `area`.
PixelRect letterbox4x3In(PixelRect area);

// What the window shows: the show alone, the show with the music view beside it, the music
// view alone, the channels' scopes alone. V goes through them in this order.
enum class WindowView { Show, Beside, Music, Scopes };
inline constexpr WindowView nextWindowView(WindowView view) {
    return view == WindowView::Show     ? WindowView::Beside
           : view == WindowView::Beside ? WindowView::Music
           : view == WindowView::Music  ? WindowView::Scopes
                                        : WindowView::Show;
}
// The music view beside the show gets a quarter of the window's width, at least this much (but
// never more than half the window).
inline constexpr int kMinimumBesideViewWidth = 320;

// Where the show's picture (4:3, letterboxed in its part) and the music view go in an output;
// a part not shown is empty.
struct WindowLayout {
    PixelRect show;
    PixelRect music;
    friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};
WindowLayout windowLayout(PixelSize output, WindowView view);

// The whole-number enlargement of a `frame` for a picture of `picture` size: the smallest
// multiple that covers it on each axis, at least 1, capped at `maxTexture` per side.
PixelSize sharpPreScale(PixelSize frame, PixelSize picture, int maxTexture);

// About three quarters of the desktop, 4:3, and at least 640 x 480.
PixelSize defaultWindowSize(PixelSize desktop);

// The window size for an asked one: each side raised to the minimum, and a size larger than the
// desktop brought down to fit it, keeping its shape (a desktop of 0 x 0 is not known).
struct WindowSizeChoice {
    PixelSize size;
    bool raised = false;  // it was below the minimum
    bool clamped = false; // it was larger than the desktop
};
WindowSizeChoice fitWindowSize(PixelSize asked, PixelSize desktop);

} // namespace gm
