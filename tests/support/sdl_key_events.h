// Keys for the window tests: SDL key events pushed onto SDL's queue, as a keyboard would give
// them to the window.
#pragma once

#include <SDL.h>

namespace gm::test_machine {

inline void pushKey(SDL_Scancode key, bool pressed, Uint16 modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

// A press and its release, both with `modifiers`.
inline void tapKey(SDL_Scancode key, Uint16 modifiers = KMOD_NONE) {
    for (const bool pressed : {true, false}) pushKey(key, pressed, modifiers);
}

} // namespace gm::test_machine
