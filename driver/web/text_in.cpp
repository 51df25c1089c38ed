// How a string goes from JavaScript into either of the page's engines: into buffer `slot` (0 or 1:
// a call takes at most two strings), `size` bytes and a 0 after them, and its address to the
// function that takes it. (Emscripten's ccall would hand back a promise instead of the answer
// while a run is suspended.)
#include <array>
#include <string>

#include <emscripten.h>

namespace {

std::array<std::string, 2> handedIn; // the strings handed in for one call

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* gm_web_text_in(int size, int slot) {
    std::string& buffer = handedIn[slot == 1 ? 1 : 0];
    buffer.assign(static_cast<size_t>(size), '\0');
    return buffer.data();
}
