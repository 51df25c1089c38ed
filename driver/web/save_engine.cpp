// The page's saving engine: a second program beside the page's engine, in a worker of its own, so
// that the show plays on while it works. It makes the files the native program makes, from the run
// watched (the link's script and the viewer's keys, as the share link has them) and a range of it,
// exactly as a headless run (driver/headless_run.cpp) makes them: the same headless host, the same
// writers into memory (StreamSink), the same rules for a start and a stop time. The worker takes
// the bytes as they come and keeps them until the download; for a video it takes each frame's
// planes and the sound at 48 kHz (VideoPlanes) for the browser's encoders.
//
// The run goes on inside gm_save_run; every quarter second of show time, and at every video frame,
// it suspends (gm_web_suspend) and gm_save_run returns to the worker, which takes what is there and
// resumes it. Its end is reported by gm_web_ended: 0 when the files are whole, 1 when not
// (gm_save_error says why).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/demo.h"
#include "driver/show_run.h"
#include "host/control/chip_snapshots.h"
#include "host/fm_capture/dro_writer.h"
#include "host/fm_capture/vgm_writer.h"
#include "host/headless/headless_host.h"
#include "host/music_view/music_view_feed.h"
#include "host/outputs/music_tags.h"
#include "host/outputs/music_view_pictures.h"
#include "host/outputs/output_error.h"
#include "host/outputs/screenshot_file.h"
#include "host/outputs/stem_writer.h"
#include "host/outputs/stream_sink.h"
#include "host/outputs/video_planes.h"
#include "host/outputs/wav_writer.h"
#include "host/player/link_session.h"
#include "machine/board/scanout.h"
#include "machine/fm/nuked_fm_chip.h"
#include "scenes/show_events.h"

extern "C" {
// Implemented by the worker (web_engine_library.js): the suspension point of the run and its end.
void gm_web_suspend();
void gm_web_ended(int exitCode);
}

namespace gm {
namespace {

// How often an audio-only save hands control back to the worker, in show time: the bytes made
// go out and the page hears how far it is.
constexpr Ticks kPauseEvery = secondsToTicks(0.25);

enum class SaveWhat { Wav, Stems, Vgm, Dro, Video, MusicVideo, Picture };

std::optional<SaveWhat> whatNamed(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, SaveWhat>, 7> kNames{{{"wav", SaveWhat::Wav},
                                                                           {"stems", SaveWhat::Stems},
                                                                           {"vgm", SaveWhat::Vgm},
                                                                           {"dro", SaveWhat::Dro},
                                                                           {"video", SaveWhat::Video},
                                                                           {"music", SaveWhat::MusicVideo},
                                                                           {"png", SaveWhat::Picture}}};
    for (const auto& [text, what] : kNames)
        if (text == name) return what;
    return std::nullopt;
}

// The frame on screen as the window's Ctrl+F5 saves it: the run's first frame from its start (the
// frame at that moment, not the screen held before it), scaled sharply at 4:3.
class PictureOutput final : public Output {
  public:
    PictureOutput(StreamSink& sink, int width, int height) : sink_(sink), width_(width), height_(height) {}
    void onFrame(const FrameView& frame) override {
        if (number_ != 0 || frame.number == 0) return;
        number_ = frame.number;
        auto picture = std::make_unique<IndexedFrame>();
        scanOut(frame, *picture);
        const std::vector<uint8_t> png = screenshotPng(*picture, width_, height_);
        sink_.write(png);
    }
    void finish(Ticks) override {
        if (number_ == 0) throw OutputError("the run showed no frame there");
        sink_.close();
    }
    bool done() const { return number_ != 0; }
    int64_t number() const { return number_; }

  private:
    StreamSink& sink_;
    int width_;
    int height_;
    int64_t number_ = 0;
};

// Between the machine and the headless host: the music view's feed (every channel frame and
// register write from power-on and the player's state at every edge, as --view music's run feeds
// it), and where the run hands control back to the worker.
class SaveTap final : public MachineHost {
  public:
    SaveTap(HeadlessHost& host, MusicViewPictures* pictures, VideoPlanes* video, PictureOutput* picture)
        : host_(host), pictures_(pictures), video_(video), picture_(picture) {}
    void onAudio(std::span<const int16_t> samples) override { host_.onAudio(samples); }
    void onChannelAudio(std::span<const FmChannelFrame> frames) override {
        if (pictures_ != nullptr) pictures_->push(frames);
        host_.onChannelAudio(frames);
    }
    void onRetrace(const FrameView& frame) override {
        if (pictures_ != nullptr) pictures_->atEdge();
        host_.onRetrace(frame);
        now_ = frame.time;
        if (video_ != nullptr ? video_->hasFrame() : frame.time >= nextPause_) {
            nextPause_ = frame.time + kPauseEvery;
            gm_web_suspend();
        }
    }
    bool pollInput(Ticks now, KeyboardController& keyboard) override {
        // The picture is all a picture's run is for.
        return (picture_ == nullptr || !picture_->done()) && host_.pollInput(now, keyboard);
    }
    Ticks picturesSeenFrom() const override { return host_.picturesSeenFrom(); }
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override {
        if (pictures_ != nullptr) pictures_->chipWrite(time, reg, value);
        host_.onFmWrite(time, reg, value);
    }
    Ticks now() const { return now_; }

  private:
    HeadlessHost& host_;
    MusicViewPictures* pictures_;
    VideoPlanes* video_;
    PictureOutput* picture_;
    Ticks now_ = 0;
    Ticks nextPause_ = 0;
};

// One save: the run and its outputs, set up as runHeadless sets them up.
struct Save {
    Save(SaveWhat what, ShowPlayerOptions options)
        : what(what), from(options.startAt), until(options.until), keys(options.script),
          host(std::move(options)) {}

    SaveWhat what;
    Ticks from;
    std::optional<Ticks> until;
    std::vector<KeyPress> keys;
    HeadlessHost host;
    std::vector<std::unique_ptr<StreamSink>> sinks;
    std::vector<std::unique_ptr<Output>> outputs;
    std::unique_ptr<MusicViewPictures> pictures;
    VideoPlanes* video = nullptr;
    PictureOutput* picture = nullptr;
    bool stems = false;
    NukedFmChip chip;
    EndAfterScrollerCycle endAfterCycle;
    ShowEvents noEvents;
    std::optional<SaveTap> tap;
    std::optional<ShowRun> show;

    StreamSink& sink(std::string name) {
        return *sinks.emplace_back(std::make_unique<StreamSink>(std::move(name)));
    }
    void add(std::unique_ptr<Output> output) {
        host.addOutput(*output);
        outputs.push_back(std::move(output));
    }
};

const ShowSnapshots* snapshotTable = nullptr;
std::vector<uint8_t> tableBytes;
std::unique_ptr<ShowSnapshots> table;
std::unique_ptr<Save> save;
std::string error;

// A show time as the page's fields give it: "100", "115.029".
std::string secondsText(Ticks t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", ticksToSeconds(t));
    return text;
}

// Where a run without keys and without a stop time ends, as the table knows it; nothing where only
// the run knows (headless_run.cpp's rule).
std::optional<Ticks> endWithoutKeys(const Save& s) {
    if (!s.keys.empty() || s.until || snapshotTable == nullptr ||
        snapshotTable->sceneStarts().size() != static_cast<size_t>(kSceneCount) + 1)
        return std::nullopt;
    return snapshotTable->sceneStarts().back();
}

// The outputs of the save, opened before the show starts.
void open(Save& s, int width, int height) {
    const MusicTags tags = showMusicTags();
    switch (s.what) {
    case SaveWhat::Wav:
        s.add(std::make_unique<WavWriter>(std::make_unique<StreamSinkRef>(s.sink("gravel-moon.wav")), tags));
        break;
    case SaveWhat::Stems:
        s.add(std::make_unique<StemWriter>(
            [&s](int channel) {
                return std::make_unique<StreamSinkRef>(s.sink(StemWriter::stemFileName(channel)));
            },
            tags));
        s.stems = true;
        break;
    case SaveWhat::Vgm:
        s.add(std::make_unique<VgmWriter>(std::make_unique<StreamSinkRef>(s.sink("gravel-moon.vgm")), tags));
        break;
    case SaveWhat::Dro:
        s.add(std::make_unique<DroWriter>(std::make_unique<StreamSinkRef>(s.sink("gravel-moon.dro"))));
        break;
    case SaveWhat::Video:
    case SaveWhat::MusicVideo: {
        auto video = std::make_unique<VideoPlanes>(PixelSize{1440, 1080}, s.pictures.get());
        s.video = video.get();
        s.add(std::move(video));
        break;
    }
    case SaveWhat::Picture: {
        screenshotSize(width, height);
        auto picture = std::make_unique<PictureOutput>(s.sink("gravel-moon.png"), width, height);
        s.picture = picture.get();
        s.add(std::move(picture));
        break;
    }
    }
}

// Runs the show from its start to its end, or to the stop time, and finishes the outputs: 0 when
// they are whole, 1 otherwise (with `error` saying why).
int runSave(Save& s) {
    s.show->run();
    const Ticks runEnd = s.host.control().endTime(s.show->machine.board().now());
    // A picture's run stops at its frame, the start.
    const bool tookPicture = s.picture != nullptr && s.picture->done();
    if (s.from > 0 && !tookPicture && (!s.host.cameToStart() || runEnd <= s.from)) {
        error = "the run ends before " + secondsText(s.from) + " s, at " + secondsText(runEnd) + " s";
        return 1;
    }
    s.host.finish(s.show->machine.board().now());
    if (!s.host.failures().empty()) {
        error = s.host.failures().front();
        return 1;
    }
    return 0;
}

StreamSink* sinkAt(int index) {
    if (!save || index < 0 || static_cast<size_t>(index) >= save->sinks.size()) return nullptr;
    return save->sinks[static_cast<size_t>(index)].get();
}

} // namespace
} // namespace gm

using namespace gm;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* gm_save_error() { return error.c_str(); }

// The chip's snapshots along the show without keys (the page's fm_snapshots.bin: this build's
// chip, the same as the page's engine's), as the page's engine takes them. 0 when used.
EMSCRIPTEN_KEEPALIVE uint8_t* gm_save_table_buffer(int size) {
    tableBytes.assign(static_cast<size_t>(size), 0);
    return tableBytes.data();
}
EMSCRIPTEN_KEEPALIVE int gm_save_use_table() {
    table = std::make_unique<ShowSnapshots>(tableBytes);
    snapshotTable = table->check() == TableCheck::Used ? table.get() : nullptr;
    return snapshotTable != nullptr ? 0 : 1;
}
// Why the table is used or refused.
EMSCRIPTEN_KEEPALIVE const char* gm_save_table_why() { return table ? table->why().c_str() : ""; }

// A save of `what` ("wav", "stems", "vgm", "dro", "video", "music" or "png") of the run with the
// keys `keys` (a key list as the share link has it), from show time `from` to `until` (seconds,
// read as the command line's times are; until < 0: to the run's own end); a picture is `width` x `height` at
// least (4:3, at least 1280 x 960) of the frame at `from`. 0 when it is set up; 1 when it is refused
// (gm_save_error). gm_save_run runs it.
EMSCRIPTEN_KEEPALIVE int gm_save_begin(const char* what, const char* keys, double from, double until,
                                       int width, int height) {
    save.reset();
    error.clear();
    const std::optional<SaveWhat> kind = whatNamed(what);
    if (!kind) {
        error = std::string("no such file to save: ") + what;
        return 1;
    }
    std::variant<ShowPlayerOptions, LinkRefused> read = readLinkSession(std::nullopt, keys, false);
    if (const LinkRefused* refused = std::get_if<LinkRefused>(&read)) {
        error = refused->why;
        return 1;
    }
    ShowPlayerOptions options = std::get<ShowPlayerOptions>(std::move(read));
    options.startAt = secondsToTicks(std::max(from, 0.0));
    if (until >= 0) options.until = secondsToTicks(until);
    if (options.until && *options.until <= options.startAt) {
        error = "the range is empty: 'until' must be later than 'from'";
        return 1;
    }
    options.table = snapshotTable;
    try {
        save = std::make_unique<Save>(*kind, std::move(options));
        Save& s = *save;
        if (const std::optional<Ticks> end = endWithoutKeys(s); end && s.from >= *end) {
            error = "the show ends at " + secondsText(*end) + " s, before " + secondsText(s.from) + " s";
            save.reset();
            return 1;
        }
        const bool musicView = s.what == SaveWhat::MusicVideo;
        if (musicView) {
            s.pictures = std::make_unique<MusicViewPictures>(s.from);
            s.host.addOutput(*s.pictures); // before the outputs that ask for its pictures
        }
        open(s, width, height);
        s.tap.emplace(s.host, s.pictures.get(), s.video, s.picture);
        // The chip's lead before the start, as in a headless run: for the stems all of the show, for
        // the music view its scopes' (kMusicViewLead), else the resampler's.
        const Ticks chipLead = s.stems     ? HeadlessHost::kLeadFromPowerOn
                               : musicView ? kMusicViewLead
                                           : HeadlessHost::kSoundLead;
        const bool scriptedEnd = std::any_of(s.keys.begin(), s.keys.end(),
                                             [](const KeyPress& press) { return press.key == kEscapeKey; });
        ShowEvents& events = s.until || scriptedEnd ? s.noEvents : static_cast<ShowEvents&>(s.endAfterCycle);
        s.show.emplace(*s.tap, s.chip, s.stems || musicView, events,
                       [&s, chipLead](const PcBoard& board) { return s.host.start(board, chipLead); });
        if (s.pictures) s.pictures->watch(s.show->demo.song, s.show->demo.player);
    } catch (const OutputError& e) {
        error = e.what();
        save.reset();
        return 1;
    }
    return 0;
}

// Runs the save from the show's start; returns at its first suspension, and its end is told by
// gm_web_ended.
EMSCRIPTEN_KEEPALIVE void gm_save_run() { gm_web_ended(runSave(*save)); }
// Lets go of the save and its bytes.
EMSCRIPTEN_KEEPALIVE void gm_save_end() { save.reset(); }
// The show time the run has come to (seconds).
EMSCRIPTEN_KEEPALIVE double gm_save_now() {
    return save && save->tap ? ticksToSeconds(save->tap->now()) : 0.0;
}
// The picture's frame number, once saved.
EMSCRIPTEN_KEEPALIVE double gm_save_picture_number() {
    return save && save->picture ? static_cast<double>(save->picture->number()) : 0.0;
}

// --- the files: each a sink, taken as it fills ------------------------------------------------

EMSCRIPTEN_KEEPALIVE int gm_save_sink_count() { return save ? static_cast<int>(save->sinks.size()) : 0; }
// The file's name: "gravel-moon.wav", "channel-3.wav", ...
EMSCRIPTEN_KEEPALIVE const char* gm_save_sink_name(int index) {
    const StreamSink* sink = sinkAt(index);
    return sink != nullptr ? sink->path().c_str() : "";
}
// The bytes written since they were last taken, then taken (gm_save_sink_take).
EMSCRIPTEN_KEEPALIVE const uint8_t* gm_save_sink_pending(int index) {
    const StreamSink* sink = sinkAt(index);
    return sink != nullptr ? sink->pending().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int gm_save_sink_pending_size(int index) {
    const StreamSink* sink = sinkAt(index);
    return sink != nullptr ? static_cast<int>(sink->pending().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE void gm_save_sink_take(int index) {
    if (StreamSink* sink = sinkAt(index)) sink->take();
}
// The file is whole (a stem of a channel silent the whole run never is: it has no file).
EMSCRIPTEN_KEEPALIVE int gm_save_sink_whole(int index) {
    const StreamSink* sink = sinkAt(index);
    return sink != nullptr && sink->whole() ? 1 : 0;
}
// The patches over the bytes taken, in order: each from `offset` on.
EMSCRIPTEN_KEEPALIVE int gm_save_sink_patch_count(int index) {
    const StreamSink* sink = sinkAt(index);
    return sink != nullptr ? static_cast<int>(sink->patches().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE double gm_save_sink_patch_offset(int index, int patch) {
    return static_cast<double>(sinkAt(index)->patches()[static_cast<size_t>(patch)].offset);
}
EMSCRIPTEN_KEEPALIVE const uint8_t* gm_save_sink_patch_bytes(int index, int patch) {
    return sinkAt(index)->patches()[static_cast<size_t>(patch)].bytes.data();
}
EMSCRIPTEN_KEEPALIVE int gm_save_sink_patch_size(int index, int patch) {
    return static_cast<int>(sinkAt(index)->patches()[static_cast<size_t>(patch)].bytes.size());
}

// --- the video: its frames' planes and its sound ----------------------------------------------

// The video's sound: its samples a second.
EMSCRIPTEN_KEEPALIVE int gm_save_sound_rate() { return kVideoSoundRateHz; }
EMSCRIPTEN_KEEPALIVE int gm_save_video_width() { return save && save->video ? save->video->size().width : 0; }
EMSCRIPTEN_KEEPALIVE int gm_save_video_height() {
    return save && save->video ? save->video->size().height : 0;
}
// A frame is there to take: its time and length (microseconds from the start), whether it
// repeats the picture of the one before, and its planes (Y, then Cb and Cr at half size both ways,
// one after another).
EMSCRIPTEN_KEEPALIVE int gm_save_frame_ready() {
    return save && save->video && save->video->hasFrame() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double gm_save_frame_time() { return static_cast<double>(save->video->frame().timeUs); }
EMSCRIPTEN_KEEPALIVE double gm_save_frame_length() {
    return static_cast<double>(save->video->frame().lengthUs);
}
EMSCRIPTEN_KEEPALIVE double gm_save_frame_number() {
    return static_cast<double>(save->video->frame().number);
}
EMSCRIPTEN_KEEPALIVE int gm_save_frame_repeat() { return save->video->frame().repeat ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const uint8_t* gm_save_frame_planes() { return save->video->frame().planes[0]; }
EMSCRIPTEN_KEEPALIVE void gm_save_frame_taken() { save->video->taken(); }
// The sound since it was last taken: floats at 48 kHz; the samples taken before.
EMSCRIPTEN_KEEPALIVE const float* gm_save_sound() { return save->video->sound().data(); }
EMSCRIPTEN_KEEPALIVE int gm_save_sound_count() { return static_cast<int>(save->video->sound().size()); }
EMSCRIPTEN_KEEPALIVE double gm_save_sound_before() { return static_cast<double>(save->video->soundTaken()); }
EMSCRIPTEN_KEEPALIVE void gm_save_sound_taken() { save->video->takeSound(); }

} // extern "C"
