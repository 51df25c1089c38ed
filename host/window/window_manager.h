// Whether a window manager looks after the window. On X11 without one, SDL's fullscreen-desktop
// request goes unanswered (SDL asks the window manager to do it): the window keeps its size
// while SDL draws for the whole display. The window host then covers the display itself.
#pragma once

struct SDL_Window;

namespace gm {

// True when the window is on X11 and no window manager runs there.
bool x11WithoutWindowManager(SDL_Window* window);

} // namespace gm
