// The page's program: one show at a time, started, resumed and read through these C functions
// by the engine's worker. The show runs inside gm_web_run; whenever it is far enough ahead it
// suspends (gm_web_suspend, an asynchronous import) and gm_web_run returns to the worker, which
// later resumes it where it stopped. The end of the show is reported by gm_web_ended.
#include <emscripten.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "driver/demo.h"
#include "host/common/show_seconds.h"
#include "host/control/chip_snapshots.h"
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

// When each scene starts in this run.
class SceneStarts : public ShowEvents {
  public:
    void sceneStarting(int scene, Machine& machine) override {
        starts[static_cast<size_t>(scene)] = machine.board().now();
    }
    std::array<Ticks, kSceneCount> starts{-1, -1, -1, -1, -1};
};

struct Show {
    Show(Ticks startAt, const std::vector<KeyPress>& keys, std::optional<FmSnapshot> skip)
        : host(startAt, ShowControl(std::nullopt, keys), gm_web_suspend), machine(host),
          skipTo(std::move(skip)) {
        machine.board().plugFmChip(&chip);
        if (skipTo) machine.board().skipFmUntil(*skipTo);
    }
    WebHost host;
    Machine machine;
    NukedFmChip chip;
    std::optional<FmSnapshot> skipTo; // the chip is left out up to it
    SceneStarts events;
    Demo demo{machine, events};
};

std::unique_ptr<Show> show;
std::string error;
std::vector<uint8_t> rgba(static_cast<size_t>(kMaxScanWidth) * kMaxScanHeight * 4);
const FrameRing::Slot* taken = nullptr;
// The picture of the last frame taken that showed a new one, to tell repeats from changes.
std::unique_ptr<IndexedFrame> lastPicture = std::make_unique<IndexedFrame>();
bool pictureChanged = false;

// The chip's snapshots along the show without keys (fm_snapshots.bin), and the trail of the
// shows played since the last link: a seek goes on from them.
std::vector<uint8_t> tableBytes;
std::unique_ptr<ShowSnapshots> table = std::make_unique<ShowSnapshots>(std::span<const uint8_t>{});
SnapshotTrail trail;
SeekStart plan;
std::string handedOut; // a string handed to the page

// A show that starts at `start` with `presses`, the chip skipped to `skipTo`.
void startShow(Ticks start, const std::vector<KeyPress>& presses, std::optional<FmSnapshot> skipTo) {
    show = std::make_unique<Show>(start, presses, std::move(skipTo));
    show->host.follow(&trail, &show->machine.board());
}

} // namespace
} // namespace gm

using namespace gm;

extern "C" {

// The snapshot table's bytes go into this buffer (`size` bytes), then gm_web_use_table reads it.
EMSCRIPTEN_KEEPALIVE uint8_t* gm_web_table_buffer(int size) {
    tableBytes.assign(static_cast<size_t>(size), 0);
    return tableBytes.data();
}
// 0 when the table is used; 1 when it is refused (not this build's, or damaged: links compute
// the chip in full), 2 when there are no bytes; gm_web_table_why says why.
EMSCRIPTEN_KEEPALIVE int gm_web_use_table() {
    table = std::make_unique<ShowSnapshots>(tableBytes);
    switch (table->check()) {
    case TableCheck::Used: return 0;
    case TableCheck::Refused: return 1;
    case TableCheck::Missing: break;
    }
    return 2;
}
EMSCRIPTEN_KEEPALIVE const char* gm_web_table_why() { return table->why().c_str(); }

// A new show from a link: it starts at `startSeconds` of show time with the scripted keys
// `keys` (the --keys list), the chip skipped to the table's last snapshot that holds for them.
// 0 when it is ready; otherwise 1, with gm_web_error saying why.
EMSCRIPTEN_KEEPALIVE int gm_web_new_show(const char* keys, double startSeconds) {
    show.reset();
    taken = nullptr;
    lastPicture->width = 0;
    trail = SnapshotTrail();
    try {
        const std::vector<KeyPress> presses = *keys != '\0' ? parseKeyList(keys) : std::vector<KeyPress>{};
        const Ticks start = secondsToTicks(startSeconds);
        startShow(start, presses, start > 0 ? snapshotForStart(start, presses, *table) : std::nullopt);
    } catch (const KeyListError& e) {
        error = e.what();
        return 1;
    }
    return 0;
}

// A seek of the show playing to `ticks`: what the show that goes on from there starts with
// (the keys before it, the snapshot to skip the chip to). Then the show playing is stopped and
// gm_web_new_show_from_plan starts the new one.
EMSCRIPTEN_KEEPALIVE void gm_web_plan_seek(double ticks) {
    const auto t = static_cast<Ticks>(ticks);
    plan = planSeek(t, show->host.control(), trail, *table);
    trail.dropAfter(t);
}
EMSCRIPTEN_KEEPALIVE const char* gm_web_planned_keys() { return plan.keyList.c_str(); }
EMSCRIPTEN_KEEPALIVE void gm_web_new_show_from_plan(double ticks) {
    show.reset();
    taken = nullptr;
    lastPicture->width = 0;
    startShow(static_cast<Ticks>(ticks), plan.keys, plan.skipTo);
}
// Whether the show leaves the chip out to a snapshot, and that snapshot's show time.
EMSCRIPTEN_KEEPALIVE double gm_web_skips_chip_to() {
    return show->skipTo ? static_cast<double>(show->skipTo->time) : -1.0;
}

// The key events of the show before `ticks`, as a key list (a link to that moment replays them).
EMSCRIPTEN_KEEPALIVE const char* gm_web_keys_before(double ticks) {
    handedOut = show->host.control().keyListBefore(static_cast<Ticks>(ticks));
    return handedOut.c_str();
}

// When scene `scene` started in this show (crystal ticks), or -1; and in the show without keys.
EMSCRIPTEN_KEEPALIVE double gm_web_scene_start(int scene) {
    return static_cast<double>(show->events.starts[static_cast<size_t>(scene)]);
}
EMSCRIPTEN_KEEPALIVE double gm_web_scene_start_without_keys(int scene) {
    const auto& starts = table->sceneStarts();
    return static_cast<size_t>(scene) < starts.size()
               ? static_cast<double>(starts[static_cast<size_t>(scene)])
               : -1.0;
}
EMSCRIPTEN_KEEPALIVE double gm_web_trail_bytes() { return static_cast<double>(trail.bytes()); }

// The show's title and its musician, as its own credits name him.
EMSCRIPTEN_KEEPALIVE const char* gm_web_musician() {
    handedOut = showMusicTags().artist;
    return handedOut.c_str();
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
