// The window's title as a window manager on X11 reads it: after each change both WM_NAME and
// _NET_WM_NAME carry the whole title, notes and their dashes too, as UTF-8 (UTF8_STRING), in the
// C locale the program runs in and in a UTF-8 one alike. Read back with xprop, as a user would.
#include <gtest/gtest.h>

#include <SDL.h>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/window/sdl_window.h"
#include "host/window/window_title.h"
#include "machine/board/clock.h"
#include "tests/support/skip_or_fail.h"
#include "tests/support/window_display.h"

// Last: Xlib's macros (KeyPress...) would rename the project's own names.
#include <SDL_syswm.h>

namespace gm {
namespace {

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// An environment variable set for one test and put back as it was.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The program's locale for one test (LC_ALL), put back as it was.
class ScopedLocale {
  public:
    explicit ScopedLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return ok_; }

  private:
    std::string old_;
    bool ok_ = false;
};

// xprop's lines for the two names, as a UTF-8 terminal shows them.
std::string titleProperties(unsigned long window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    return commandOutput(std::string("LC_ALL=C.UTF-8 xprop -id ") + id + " WM_NAME _NET_WM_NAME 2>&1");
}

std::string expectedProperties(const std::string& title) {
    return "WM_NAME(UTF8_STRING) = \"" + title + "\"\n_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"\n";
}

TEST(WindowTitle, BothNamesCarryTheTitleAsUtf8InEveryLocale) {
    if (std::getenv("DISPLAY") == nullptr) GM_SKIP_OR_FAIL("no X display (DISPLAY is unset)");
    if (std::system("command -v xprop >/dev/null 2>&1") != 0)
        GM_SKIP_OR_FAIL("xprop is not installed (apt-get install x11-utils)");
    const ScopedVariable driver("SDL_VIDEODRIVER", "x11");
    const ScopedVariable sound("SDL_AUDIODRIVER", "dummy");
    const test_machine::SystemLeaksIgnored systemLeaks;

    const std::vector<std::string> titles = {
        windowTitle(TitleNotes{.paused = true, .at = secondsToTicks(2)}),
        windowTitle(TitleNotes{.seekingTo = secondsToTicks(34.5), .muted = true}),
        windowTitle(TitleNotes{.at = secondsToTicks(48), .scene = "rotozoomer", .volumePercent = 70}),
        windowTitle(TitleNotes{}),
    };
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(std::string("LC_ALL=") + locale);
        const ScopedLocale inLocale(locale);
        if (!inLocale.ok()) GM_SKIP_OR_FAIL(std::string("the C library has no locale ") + locale);
        std::optional<SdlWindow> window;
        try {
            window.emplace(SdlWindowOptions{.size = PixelSize{640, 480}});
        } catch (const NoDisplay& error) {
            GM_SKIP_OR_FAIL(std::string("no window on X11: ") + error.what());
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWindowWMInfo(window->sdlWindow(), &info), SDL_TRUE) << SDL_GetError();
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        for (const std::string& title : titles) {
            window->setTitle(title);
            // The X server takes the change a moment after it was sent.
            std::string seen;
            for (int tries = 0; tries < 40; ++tries) {
                seen = titleProperties(info.info.x11.window);
                if (seen == expectedProperties(title)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_EQ(seen, expectedProperties(title));
        }
    }
}

} // namespace
} // namespace gm
