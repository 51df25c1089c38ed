// Where the window tests open their windows. Under CI=true on the machine's own display: CI runs
// the tests on an X server, so the window's real path is tried there and a missing display is a
// failure. Elsewhere on SDL's offscreen driver, so that no window comes up on the desktop, and
// the test is skipped if SDL has none. SDL's dummy sound device stands in for a sound card.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/skip_or_fail.h"

#if defined(__SANITIZE_ADDRESS__)
#define GM_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GM_LEAK_CHECKS 1
#endif
#endif
#ifdef GM_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace gm::test_machine {

// To go before the program in a shell command. `sound` chooses SDL's sound device. The system's
// graphics libraries that SDL loads keep some memory to the end, so a sanitizer build checks the
// window run for memory errors but not for leaks.
inline std::string windowEnvironment(const std::string& sound = "SDL_AUDIODRIVER=dummy") {
    std::string environment = "env " + sound + " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"";
    if (!underCi()) environment += " SDL_VIDEODRIVER=offscreen";
    return environment;
}

// The same choice for a window opened in the test's own process; a driver or sound device
// already chosen in the environment is kept.
inline void chooseWindowDisplay() {
    if (!underCi()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// While one lives, in a window test's own process, what is allocated is not counted as leaked:
// the system's libraries that SDL loads for X11 (the display's, D-Bus's for the input method)
// keep some memory to the end, as above. Memory errors are still found.
class SystemLeaksIgnored {
  public:
    SystemLeaksIgnored() {
#ifdef GM_LEAK_CHECKS
        __lsan_disable();
#endif
    }
    ~SystemLeaksIgnored() {
#ifdef GM_LEAK_CHECKS
        __lsan_enable();
#endif
    }
    SystemLeaksIgnored(const SystemLeaksIgnored&) = delete;
    SystemLeaksIgnored& operator=(const SystemLeaksIgnored&) = delete;
};

// Why a window could not open, with where it looked.
inline std::string noDisplay(const std::string& message) {
    const char* display = std::getenv("DISPLAY");
    const std::string where = underCi() ? std::string("DISPLAY=") + (display != nullptr ? display : "(unset)")
                                        : std::string("SDL's offscreen driver");
    std::string said = message;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    return "the window found no display on " + where + ": " + said;
}

} // namespace gm::test_machine
