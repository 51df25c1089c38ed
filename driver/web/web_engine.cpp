// The page's program: one session of the player at a time (host/player/show_player.h), its runs
// started, resumed and read through these C functions by the engine's worker. A run goes on
// inside gm_web_run; whenever it is far enough ahead, or has landed on its first frame, it
// suspends (gm_web_suspend, an asynchronous import) and gm_web_run returns to the worker, which
// later resumes it where it stopped. The end of a run is reported by gm_web_ended; the worker then
// asks gm_web_run_ended whether another follows. Every rule of the player is the player's: the
// worker only carries its moves in and its frames and samples out.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "driver/demo.h"
#include "driver/player_events.h"
#include "host/common/show_seconds.h"
#include "host/control/chip_snapshots.h"
#include "host/control/key_schedule.h"
#include "host/control/scan_code.h"
#include "host/player/show_player.h"
#include "host/web/run_checksums.h"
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

// One run of the session's player.
struct Run {
    explicit Run(ShowPlayer& player) : host(player, gm_web_suspend), machine(host), events(player) {
        machine.board().plugFmChip(&chip);
        machine.board().tapFmChannels(true); // the music view's scopes
        const RunPlan& plan = player.beginRun(machine.board());
        if (plan.skipTo != nullptr) {
            skippedTo = plan.skipTo->time;
            machine.board().skipFmUntil(*plan.skipTo);
        }
        host.showMusic(&music);
    }
    WebHost host;
    Machine machine;
    NukedFmChip chip;
    PlayerEvents events;
    Ticks skippedTo = -1; // the chip is left out up to the snapshot at this time
    Demo demo{machine, events};
    // The music view, fed from the run's start (the Demo, which owns the song and the player,
    // comes after the host).
    MusicViewFeed music{demo.song, demo.player};
};

std::unique_ptr<ShowPlayer> player;
std::unique_ptr<Run> run;
std::string error;
const FrameRing::Slot* taken = nullptr;
// The picture of the last frame taken that showed a new one, to tell repeats from changes.
std::unique_ptr<IndexedFrame> lastPicture = std::make_unique<IndexedFrame>();
bool pictureChanged = false;

// The chip's snapshots along the show without keys (fm_snapshots.bin), when they are this
// build's own.
std::vector<uint8_t> tableBytes;
std::unique_ptr<ShowSnapshots> table = std::make_unique<ShowSnapshots>(std::span<const uint8_t>{});
std::string handedOut; // a string handed to the page
std::string handedIn;  // a string the page hands in

const char* handOut(std::string text) {
    handedOut = std::move(text);
    return handedOut.c_str();
}

} // namespace
} // namespace gm

using namespace gm;

extern "C" {

// A string from the page goes into this buffer (`size` bytes and a 0 after them), and its address
// to the function that takes it. (Emscripten's ccall would hand back a promise instead of the
// answer while a run is suspended.)
EMSCRIPTEN_KEEPALIVE char* gm_web_text_in(int size) {
    handedIn.assign(static_cast<size_t>(size), '\0');
    return handedIn.data();
}

// --- the engine's constants, for the page's JavaScript --------------------------------------

EMSCRIPTEN_KEEPALIVE double gm_web_crystal_hz() { return static_cast<double>(kCrystalHz); }
EMSCRIPTEN_KEEPALIVE int gm_web_ticks_per_sample() { return static_cast<int>(kFmSampleDivider); }
EMSCRIPTEN_KEEPALIVE int gm_web_sample_rate_hz() { return kFmSampleRateHz; }
EMSCRIPTEN_KEEPALIVE double gm_web_latest_seconds() { return kLatestMomentSeconds; }
EMSCRIPTEN_KEEPALIVE double gm_web_step_seconds() { return kSeekStepSeconds; }
EMSCRIPTEN_KEEPALIVE int gm_web_scene_count() { return kPlayerSceneCount; }
EMSCRIPTEN_KEEPALIVE const char* gm_web_scene_name(int scene) {
    return handOut(std::string(sceneName(scene)));
}
// The show's title and its musician, as its own credits name him.
EMSCRIPTEN_KEEPALIVE const char* gm_web_musician() { return handOut(showMusicTags().artist); }
EMSCRIPTEN_KEEPALIVE const char* gm_web_error() { return error.c_str(); }

// The seconds a link's start time (?t=) says, read as --from and --until read theirs; -1 when it
// is not a number of seconds from 0 on.
EMSCRIPTEN_KEEPALIVE double gm_web_read_seconds(const char* text) {
    return readShowSeconds(text).value_or(-1.0);
}

// --- the snapshot table ------------------------------------------------------------------------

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

// --- the session and its runs ------------------------------------------------------------------

// A new session from a link: its first run starts at `startSeconds` of show time with the
// scripted keys `keys` (the --keys list), waiting to be played, or paused there (`paused`). 0 when
// it is made; otherwise 1, with gm_web_error saying why. gm_web_begin_run starts its first run.
EMSCRIPTEN_KEEPALIVE int gm_web_new_session(const char* keys, double startSeconds, int paused) {
    run.reset();
    player.reset();
    taken = nullptr;
    lastPicture->width = 0;
    try {
        ShowPlayerOptions options;
        if (*keys != '\0') options.script = parseKeyList(keys);
        options.scriptText = keys;
        options.startAt = secondsToTicks(startSeconds);
        options.startPlaying = false; // a page plays on a gesture
        options.startPaused = paused != 0;
        if (table->check() == TableCheck::Used) options.table = table.get();
        player = std::make_unique<ShowPlayer>(std::move(options));
    } catch (const KeyListError& e) {
        error = e.what();
        return 1;
    }
    return 0;
}

// The run the player asks for next: the session's first, or the one a move asked for.
EMSCRIPTEN_KEEPALIVE void gm_web_begin_run() {
    run.reset();
    taken = nullptr;
    lastPicture->width = 0;
    run = std::make_unique<Run>(*player);
}

// Runs the run from the show's start; returns at its first suspension.
EMSCRIPTEN_KEEPALIVE void gm_web_run() {
    const int exitCode = run->demo.run();
    run->machine.board().finishAudio();
    gm_web_ended(exitCode);
}

// The run is over: 1 when another follows (gm_web_begin_run starts it), 0 when not.
EMSCRIPTEN_KEEPALIVE int gm_web_run_ended() { return player->runEnded() ? 1 : 0; }
// The session's start lies past the end of its show (a link's keys end it before its moment).
EMSCRIPTEN_KEEPALIVE int gm_web_start_never_came() { return player->startNeverCame() ? 1 : 0; }
// The run stops at its next edge (a new session replaces it).
EMSCRIPTEN_KEEPALIVE void gm_web_stop() { run->host.stop(); }

// Show times cross to JavaScript as doubles of crystal ticks: exact up to 2^53 ticks (about 20
// years of show).
EMSCRIPTEN_KEEPALIVE void gm_web_run_until(double ticks) { run->host.runUntil(static_cast<Ticks>(ticks)); }
EMSCRIPTEN_KEEPALIVE double gm_web_now() { return static_cast<double>(run->machine.board().now()); }
EMSCRIPTEN_KEEPALIVE double gm_web_latest_edge() { return static_cast<double>(run->host.latestEdge()); }
// The edge the run landed on (its first frame), or -1 while it computes ahead.
EMSCRIPTEN_KEEPALIVE double gm_web_landed_at() { return static_cast<double>(run->host.landedAt()); }
// The show's index of the first sample the run is heard from.
EMSCRIPTEN_KEEPALIVE double gm_web_heard_from() { return static_cast<double>(player->heardFrom()); }
// The show time of the snapshot the run left the chip out to, or -1.
EMSCRIPTEN_KEEPALIVE double gm_web_skips_chip_to() { return static_cast<double>(run->skippedTo); }
EMSCRIPTEN_KEEPALIVE double gm_web_trail_bytes() { return static_cast<double>(player->trail().bytes()); }

// --- the player --------------------------------------------------------------------------------

// "loading", "ready", "playing", "paused", "computing" or "ended".
EMSCRIPTEN_KEEPALIVE const char* gm_web_state() {
    return handOut(std::string(playerStateName(player->state())));
}
EMSCRIPTEN_KEEPALIVE int gm_web_paused() { return player->paused() ? 1 : 0; }
// The frame on the page's screen, a move's base.
EMSCRIPTEN_KEEPALIVE void gm_web_shown(double number, double ticks) {
    player->shown(static_cast<int64_t>(number), static_cast<Ticks>(ticks));
}
// A move by its name (moveNamed) with its value: "nothing", "paused", "playing" or "newRun" (the
// worker then lets the run stop and begins the next), or "unknown" for no such move.
EMSCRIPTEN_KEEPALIVE const char* gm_web_move(const char* name, double value) {
    const std::optional<Move> move = moveNamed(name);
    if (!move) return "unknown";
    return handOut(std::string(moveResultName(player->move(*move, value))));
}
// Where a run a move asked for goes (crystal ticks).
EMSCRIPTEN_KEEPALIVE double gm_web_target() { return static_cast<double>(player->target()); }
// The viewer ended the show.
EMSCRIPTEN_KEEPALIVE void gm_web_leave() { player->leave(); }
// The page has played the run out to its end.
EMSCRIPTEN_KEEPALIVE void gm_web_heard_to_the_end() { player->heardToTheEnd(); }
// A key by its --keys name, typed by the viewer; 0 when there is no such key.
EMSCRIPTEN_KEEPALIVE int gm_web_key(const char* name, int pressed) {
    const std::optional<ScanCode> code = scanCodeNamed(name);
    if (!code) return 0;
    player->typed(*code, pressed != 0);
    return 1;
}
// The key events of the run so far as a key list that replays it (for the engine's tests).
EMSCRIPTEN_KEEPALIVE const char* gm_web_run_key_list() { return handOut(player->control().keyList()); }
// The keys of a link to the moment `ticks`: the script and the viewer's keys before it.
EMSCRIPTEN_KEEPALIVE const char* gm_web_link_keys(double ticks) {
    return handOut(player->linkKeys(static_cast<Ticks>(ticks)));
}
// Where scene `scene` starts in the run (crystal ticks; where it would if no key came, when it has
// not started yet), or -1; and the run's length.
EMSCRIPTEN_KEEPALIVE double gm_web_scene_start(int scene) {
    if (scene < 0 || scene >= kPlayerSceneCount) return -1.0;
    return static_cast<double>(player->sceneStarts()[static_cast<size_t>(scene)]);
}
EMSCRIPTEN_KEEPALIVE double gm_web_length() { return static_cast<double>(player->length()); }

// --- frames and samples ------------------------------------------------------------------------

// Takes the oldest frame computed and not taken yet, and gives its number; 0 when there is none.
// A frame whose picture is the one before it again (most frames of the text scenes) is marked
// unchanged, so that only new pictures travel to the page.
EMSCRIPTEN_KEEPALIVE double gm_web_take_frame() {
    taken = run->host.takeFrame();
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
// The taken frame's checksum as engine-checks prints it, in hexadecimal (for the engine's tests).
EMSCRIPTEN_KEEPALIVE const char* gm_web_frame_hash() {
    char text[17] = "";
    if (taken != nullptr)
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hashFrame(taken->frame)));
    return handOut(text);
}

// The taken frame's picture as it is: a DAC index a pixel, row by row, and its palette (256
// colours, 8-bit red, green and blue); the page's view expands it to colours.
EMSCRIPTEN_KEEPALIVE const uint8_t* gm_web_frame_pixels() {
    return taken != nullptr ? taken->frame.pixels.data() : lastPicture->pixels.data();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* gm_web_frame_palette() {
    return taken != nullptr ? taken->frame.palette.data() : lastPicture->palette.data();
}

// The samples computed since the last gm_web_audio_taken.
EMSCRIPTEN_KEEPALIVE const float* gm_web_audio() { return run->host.pendingAudio().data(); }
EMSCRIPTEN_KEEPALIVE int gm_web_audio_count() { return static_cast<int>(run->host.pendingAudio().size()); }
EMSCRIPTEN_KEEPALIVE void gm_web_audio_taken() { run->host.pendingAudio().clear(); }

// --- the music view ----------------------------------------------------------------------------

// The music view of the moment when the run's samples before the show's sample `heardEnd` are
// heard, `width` x `height` pixels of RGB24 (3 bytes a pixel, row by row); 0 for an empty size.
EMSCRIPTEN_KEEPALIVE const uint8_t* gm_web_music_view(int width, int height, double heardEnd) {
    if (!run) return nullptr;
    return run->music.draw(width, height, static_cast<int64_t>(heardEnd));
}

} // extern "C"
