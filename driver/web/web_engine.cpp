// The page's program: one session of the player at a time (host/player/show_player.h), its runs
// started, resumed and read through these C functions by the engine's worker. A run goes on
// inside gm_web_run; whenever it is far enough ahead, or has landed on its first frame, it
// suspends (gm_web_suspend, an asynchronous import) and gm_web_run returns to the worker, which
// later resumes it where it stopped. The end of a run is reported by gm_web_ended; the worker then
// asks gm_web_run_ended whether another follows. Every rule of the player is the player's, every
// key's the input table's and the volume's the Volume's: the worker only carries the page's
// events in and the frames, samples and what the player says out, and the page reads the
// engine's tables (gm_web_constants) instead of keeping rules of its own.
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "driver/demo.h"
#include "driver/player_events.h"
#include "driver/show_run.h"
#include "host/common/show_seconds.h"
#include "host/control/chip_snapshots.h"
#include "host/control/dom_key_codes.h"
#include "host/control/key_schedule.h"
#include "host/control/scan_code.h"
#include "host/player/input_table.h"
#include "host/player/link_session.h"
#include "host/player/show_player.h"
#include "host/player/volume.h"
#include "host/web/json_text.h"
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
    explicit Run(ShowPlayer& player) : host(player, gm_web_suspend), events(player) {
        host.showMusic(&music);
    }
    WebHost host;
    NukedFmChip chip;
    PlayerEvents events;
    // The music view's scopes: the channels' signals.
    ShowRun show{host, chip, true, events,
                 [this](const PcBoard& board) { return host.player().beginRun(board).skipTo; }};
    Machine& machine = show.machine;
    // The chip is left out up to the snapshot at this time, or -1.
    Ticks skippedTo = show.skippedTo != nullptr ? show.skippedTo->time : -1;
    // The music view, fed from the run's start (the Demo, which owns the song and the player,
    // comes after the host).
    MusicViewFeed music{show.demo.song, show.demo.player};
};

std::unique_ptr<ShowPlayer> player;
std::unique_ptr<Run> run;
Volume volume;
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

const char* handOut(std::string text) {
    handedOut = std::move(text);
    return handedOut.c_str();
}

// --- the engine's constants and tables, for the page's JavaScript ---------------------------

// What a PlayerDo says, as bits: 1 the state changed, 2 a new run (stop this one at its next
// edge and begin the next), 4 the sound queued is of a run that is gone, 8 the frame and the
// sound are held.
int doneBits(const PlayerDo& todo) {
    return (todo.changed ? 1 : 0) | (todo.newRun ? 2 : 0) | (todo.dropSound ? 4 : 0) | (todo.holds ? 8 : 0);
}

// Everything the page reads of the engine once, as JSON: the clock, the limits and the step, the
// scenes' names, the player's states (by their index, as gm_web_state gives it), the viewer's keys
// (the DOM's key codes, each with its key list name; the bindings of the page's keys; the help's
// rows) and the volume's step.
std::string constantsJson() {
    JsonText json;
    json.open('{');
    json.field("crystalHz", static_cast<double>(kCrystalHz));
    json.field("ticksPerSample", static_cast<int>(kFmSampleDivider));
    json.field("sampleRateHz", kFmSampleRateHz);
    json.field("latestSeconds", kLatestMomentSeconds);
    json.field("stepSeconds", kSeekStepSeconds);
    json.field("paletteBytes", static_cast<int>(kPaletteBytes));
    json.field("volumeStepPercent", Volume::kStepPercent);
    json.key("sceneNames").open('[');
    for (int scene = 0; scene < kPlayerSceneCount; ++scene) json.value(sceneName(scene));
    json.close(']');
    json.key("states").open('[');
    for (const PlayerStateInfo& info : playerStates()) {
        json.open('{').field("name", info.name).field("plays", info.plays).field("computes", info.computes);
        json.field("waits", info.waits).field("over", info.over).close('}');
    }
    json.close(']');
    json.key("input").open('{');
    json.key("codes").open('{');
    for (const DomKeyCode& code : domKeyCodes())
        if (const std::optional<std::string_view> name = scanCodeName(code.key)) json.field(code.code, *name);
    json.close('}');
    json.key("keys").open('[');
    for (const InputKey& key : inputKeys()) {
        if (!key.page) continue;
        json.open('{');
        json.field("key", scanCodeName(key.key).value_or(""));
        json.field("modifier", modifierName(key.modifier));
        json.field("action", inputActionName(key.action));
        json.field("move", key.action == InputAction::Move ? moveName(key.move) : std::string_view());
        json.field("value", key.value).field("repeats", key.repeats);
        json.close('}');
    }
    json.close(']');
    json.key("help").open('[');
    for (const InputHelpRow& row : inputHelp())
        json.open('{').field("keys", row.keys).field("window", row.window).field("page", row.page).close('}');
    json.close(']');
    json.close('}');
    json.close('}');
    return json.text();
}

} // namespace
} // namespace gm

using namespace gm;

extern "C" {

// The engine's constants and tables (constantsJson), read once by the worker when it loads.
EMSCRIPTEN_KEEPALIVE const char* gm_web_constants() { return handOut(constantsJson()); }
// The show's title and its musician, as its own credits name him.
EMSCRIPTEN_KEEPALIVE const char* gm_web_musician() { return handOut(showMusicTags().artist); }
EMSCRIPTEN_KEEPALIVE const char* gm_web_error() { return error.c_str(); }
// The seconds a start time says, read as --from and --until read theirs; -1 when it is not a
// number of seconds from 0 on (for the engine's tests, which hold it to the native program's).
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

// A new session from a link (link_session.h): `t` the text of ?t= (null: none), `keys` that of
// ?keys=, `paused` ?paused. 0 when it is made; otherwise 1, with gm_web_error saying why, in the
// page's words. gm_web_begin_run starts its first run.
EMSCRIPTEN_KEEPALIVE int gm_web_new_session(const char* t, const char* keys, int paused) {
    run.reset();
    player.reset();
    taken = nullptr;
    lastPicture->width = 0;
    std::variant<ShowPlayerOptions, LinkRefused> read =
        readLinkSession(t != nullptr ? std::optional<std::string_view>(t) : std::nullopt, keys, paused != 0);
    if (const LinkRefused* refused = std::get_if<LinkRefused>(&read)) {
        error = refused->why;
        return 1;
    }
    ShowPlayerOptions options = std::get<ShowPlayerOptions>(std::move(read));
    if (table->check() == TableCheck::Used) options.table = table.get();
    options.chipLead = kMusicViewLead; // the music view's scopes of the moment landed on
    player = std::make_unique<ShowPlayer>(std::move(options));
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
EMSCRIPTEN_KEEPALIVE void gm_web_run() { gm_web_ended(run->show.run()); }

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
// The edge the run landed on (its first frame), or -1 while it computes ahead.
EMSCRIPTEN_KEEPALIVE double gm_web_landed_at() { return static_cast<double>(run->host.landedAt()); }
// The show's index of the first sample the run is heard from.
EMSCRIPTEN_KEEPALIVE double gm_web_heard_from() { return static_cast<double>(player->heardFrom()); }
// The show time of the snapshot the run left the chip out to, or -1.
EMSCRIPTEN_KEEPALIVE double gm_web_skips_chip_to() { return static_cast<double>(run->skippedTo); }
EMSCRIPTEN_KEEPALIVE double gm_web_trail_bytes() { return static_cast<double>(player->trail().bytes()); }

// --- the player --------------------------------------------------------------------------------

// The player's state: its index in the states of gm_web_constants.
EMSCRIPTEN_KEEPALIVE int gm_web_state() { return static_cast<int>(player->state()); }
// The frame and the sound are held.
EMSCRIPTEN_KEEPALIVE int gm_web_holds() { return player->holds() ? 1 : 0; }
// The frame on the page's screen, of run `run`, a move's base where the player counts it.
EMSCRIPTEN_KEEPALIVE void gm_web_shown(double run, double number, double ticks) {
    player->shown(static_cast<int64_t>(run), static_cast<int64_t>(number), static_cast<Ticks>(ticks));
}
// A move by its name (moveNamed) with its value: what the host must do (doneBits), or -1 for no
// such move.
EMSCRIPTEN_KEEPALIVE int gm_web_move(const char* name, double value) {
    const std::optional<Move> move = moveNamed(name);
    if (!move) return -1;
    return doneBits(player->move(*move, value));
}
// The time of the frame on screen as the player counts it (crystal ticks), or -1 before one.
EMSCRIPTEN_KEEPALIVE double gm_web_shown_time() {
    return player->shownNumber() > 0 ? static_cast<double>(player->shownTime()) : -1.0;
}
// Where a run a move asked for goes (crystal ticks).
EMSCRIPTEN_KEEPALIVE double gm_web_target() { return static_cast<double>(player->target()); }
// The viewer ends the show: the show gets the Esc, and the run stops at its next edge.
EMSCRIPTEN_KEEPALIVE int gm_web_leave() { return doneBits(player->leave()); }
// The page has played the run out to its end.
EMSCRIPTEN_KEEPALIVE void gm_web_heard_to_the_end() { player->heardToTheEnd(); }
// A key for the show by its key list name, pressed or let go (`repeat`: the keyboard's own): what
// the host must do (doneBits), or -1 for no such key.
EMSCRIPTEN_KEEPALIVE int gm_web_key(const char* name, int pressed, int repeat) {
    const std::optional<ScanCode> code = scanCodeNamed(name);
    if (!code) return -1;
    return doneBits(player->typed(*code, pressed != 0, repeat != 0));
}

// The sound card's volume (volume.h): "mute", "louder", "quieter", or "set" to `percent`; gives the
// gain to play at. gm_web_volume_percent and gm_web_volume_muted say where it stands.
EMSCRIPTEN_KEEPALIVE double gm_web_volume(const char* action, double percent) {
    const std::string_view what(action);
    if (what == "mute") volume.toggleMute();
    if (what == "louder") volume.louder();
    if (what == "quieter") volume.quieter();
    if (what == "set") volume.set(static_cast<int>(std::lround(percent)));
    return volume.gain();
}
// The volume the page remembers from the viewer's last visit.
EMSCRIPTEN_KEEPALIVE double gm_web_volume_restore(double percent, int muted) {
    volume = Volume(static_cast<int>(std::lround(percent)), muted != 0);
    return volume.gain();
}
EMSCRIPTEN_KEEPALIVE int gm_web_volume_percent() { return volume.percent(); }
EMSCRIPTEN_KEEPALIVE int gm_web_volume_muted() { return volume.muted() ? 1 : 0; }
// The key events of the run watched (while a run computes ahead, the one it left) as a key list
// that replays it, as --save-keys writes it (for the engine's tests).
EMSCRIPTEN_KEEPALIVE const char* gm_web_run_key_list() { return handOut(player->keyList()); }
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
// heard, `width` x `height` pixels of RGBA (4 bytes a pixel, row by row, opaque: what a canvas
// takes as it is), whole (`kind` 0, or left out) or the scopes alone (1); 0 for an empty size.
EMSCRIPTEN_KEEPALIVE const uint8_t* gm_web_music_view(int width, int height, double heardEnd, int kind) {
    if (!run) return nullptr;
    return run->music.draw(width, height, static_cast<int64_t>(heardEnd), MusicViewFeed::Pixels::Rgba32,
                           kind == 1 ? MusicViewKind::Scopes : MusicViewKind::Full);
}

} // extern "C"
