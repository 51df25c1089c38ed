/*
 * Asks the X server behind an SDL window whether its root window carries the freedesktop check
 * property, and takes a missing or malformed one as no window manager. Builds without X11 support
 * answer false.
 */
#include "host/window/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(GM_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace gm {

bool x11WithoutWindowManager([[maybe_unused]] SDL_Window* window) {
#if defined(GM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    // A window manager that follows the freedesktop rules names its check window on the root.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    // The True above asks for an existing atom only, so None means no client has named the
    // property and it cannot be set.
    if (check == None) return true;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads one item without deleting it; a property of another type comes back with a count of 0.
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return !found;
#else
    return false;
#endif
}

} // namespace gm
