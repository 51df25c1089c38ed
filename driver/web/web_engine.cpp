// The page's program: one show at a time, started, resumed and read through these C functions
// by the engine's worker. The show runs inside gm_web_run; whenever it is far enough ahead it
// suspends (gm_web_suspend, an asynchronous import) and gm_web_run returns to the worker, which
// later resumes it where it stopped. The end of the show is reported by gm_web_ended.
#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>

#include "driver/demo.h"
#include "host/common/show_seconds.h"
#include "host/control/key_schedule.h"
#include "host/control/scan_code.h"
#include "host/control/show_control.h"
#include "host/web/web_host.h"
#include "machine/board/scanout.h"
#include "machine/fm/nuked_fm_chip.h"
#include "machine/machine.h"

extern "C" {
// Implemented by the page (web_engine_library.js).
void gm_web_suspend();
void gm_web_ended(int exitCode);
}

namespace gm {
namespace {

struct Show {
    Show(Ticks startAt, const std::vector<KeyPress>& keys)
        : host(startAt, ShowControl(std::nullopt, keys), gm_web_suspend), machine(host) {
        machine.board().plugFmChip(&chip);
    }
    WebHost host;
    Machine machine;
    NukedFmChip chip;
    ShowEvents events;
    Demo demo{machine, events};
};

std::unique_ptr<Show> show;
std::string error;
std::vector<uint8_t> rgba(static_cast<size_t>(kMaxScanWidth) * kMaxScanHeight * 4);
const FrameRing::Slot* taken = nullptr;
// The picture of the last frame taken that showed a new one, to tell repeats from changes.
std::unique_ptr<IndexedFrame> lastPicture = std::make_unique<IndexedFrame>();
bool pictureChanged = false;

} // namespace
} // namespace gm

using namespace gm;

extern "C" {

// A new show that starts at `startSeconds` of show time with the scripted keys `keys` (the
// --keys list). 0 when it is ready; otherwise 1, with gm_web_error saying why.
EMSCRIPTEN_KEEPALIVE int gm_web_new_show(const char* keys, double startSeconds) {
    show.reset();
    taken = nullptr;
    lastPicture->width = 0;
    try {
        const std::vector<KeyPress> presses = *keys != '\0' ? parseKeyList(keys) : std::vector<KeyPress>{};
        show = std::make_unique<Show>(secondsToTicks(startSeconds), presses);
    } catch (const KeyListError& e) {
        error = e.what();
        return 1;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* gm_web_error() { return error.c_str(); }

// The seconds a link's start time (?t=) says, read as --from and --until read theirs; -1 when it
// is not a number of seconds from 0 on.
EMSCRIPTEN_KEEPALIVE double gm_web_read_seconds(const char* text) {
    return readShowSeconds(text).value_or(-1.0);
}

// Runs the show from its start; returns at its first suspension.
EMSCRIPTEN_KEEPALIVE void gm_web_run() {
    const int exitCode = show->demo.run();
    show->machine.board().finishAudio();
    gm_web_ended(exitCode);
}

// Show times cross to JavaScript as doubles of crystal ticks: exact up to 2^53 ticks (about 20
// years of show).
EMSCRIPTEN_KEEPALIVE void gm_web_run_until(double ticks) { show->host.runUntil(static_cast<Ticks>(ticks)); }
EMSCRIPTEN_KEEPALIVE double gm_web_start_ticks() { return static_cast<double>(show->host.startAt()); }
EMSCRIPTEN_KEEPALIVE double gm_web_first_sample() { return static_cast<double>(show->host.firstSample()); }
EMSCRIPTEN_KEEPALIVE double gm_web_now() { return static_cast<double>(show->machine.board().now()); }
EMSCRIPTEN_KEEPALIVE double gm_web_latest_edge() { return static_cast<double>(show->host.latestEdge()); }
EMSCRIPTEN_KEEPALIVE double gm_web_crystal_hz() { return static_cast<double>(kCrystalHz); }
EMSCRIPTEN_KEEPALIVE int gm_web_escape_pressed() { return show->host.escapePressed() ? 1 : 0; }

// A key by its --keys name; 0 when there is no such key.
EMSCRIPTEN_KEEPALIVE int gm_web_key(const char* name, int pressed) {
    const std::optional<ScanCode> code = scanCodeNamed(name);
    if (!code) return 0;
    show->host.key(*code, pressed != 0);
    return 1;
}

EMSCRIPTEN_KEEPALIVE void gm_web_stop() { show->host.stop(); }

// Takes the oldest frame computed and not taken yet, and gives its number; 0 when there is none.
// A frame whose picture is the one before it again (most frames of the text scenes) is marked
// unchanged, so that only new pictures travel to the page.
EMSCRIPTEN_KEEPALIVE double gm_web_take_frame() {
    taken = show->host.takeFrame();
    if (taken == nullptr) return 0.0;
    pictureChanged = !samePicture(taken->frame, *lastPicture);
    if (pictureChanged) copyPicture(taken->frame, *lastPicture);
    return static_cast<double>(taken->number);
}
EMSCRIPTEN_KEEPALIVE int gm_web_frame_width() { return taken != nullptr ? taken->frame.width : 0; }
EMSCRIPTEN_KEEPALIVE int gm_web_frame_height() { return taken != nullptr ? taken->frame.height : 0; }
EMSCRIPTEN_KEEPALIVE double gm_web_frame_time() {
    return taken != nullptr ? static_cast<double>(taken->time) : 0.0;
}
EMSCRIPTEN_KEEPALIVE int gm_web_frame_changed() { return pictureChanged ? 1 : 0; }

// The taken frame as RGBA bytes, row by row.
EMSCRIPTEN_KEEPALIVE const uint8_t* gm_web_frame_rgba() {
    if (taken == nullptr) return rgba.data();
    const IndexedFrame& f = taken->frame;
    const size_t count = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    uint8_t* out = rgba.data();
    for (size_t i = 0; i < count; ++i, out += 4) {
        const uint8_t* rgb = &f.palette[static_cast<size_t>(f.pixels[i]) * 3];
        out[0] = rgb[0];
        out[1] = rgb[1];
        out[2] = rgb[2];
        out[3] = 255;
    }
    return rgba.data();
}

// The samples computed since the last gm_web_audio_taken.
EMSCRIPTEN_KEEPALIVE const float* gm_web_audio() { return show->host.pendingAudio().data(); }
EMSCRIPTEN_KEEPALIVE int gm_web_audio_count() { return static_cast<int>(show->host.pendingAudio().size()); }
EMSCRIPTEN_KEEPALIVE void gm_web_audio_taken() { show->host.pendingAudio().clear(); }

} // extern "C"
