// One frame of the music view at the size of a 1920 x 1080 recording's side panel (480 x 1080),
// the scopes following six sounding channels of steady and changing tones and the built-in
// song's pattern: the whole show recorded at 70 frames a second three times faster than real
// time leaves under 4.7 ms a frame for everything, so the view's share should stay well under
// 1 ms. Also the scopes' triggers alone, and the picture at the other layouts' sizes; and the
// same with the song itself on the chip, its register writes placing the scopes (from 30 s on,
// where all six channels play), and its scopes alone in a 1920 x 1080 picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "data/data_stream.h"
#include "data/start_tables.h"
#include "host/music_view/music_view.h"
#include "machine/fm/nuked_fm_chip.h"
#include "machine/machine.h"
#include "sound/player.h"
#include "sound/song.h"

namespace gm {
namespace {

constexpr int64_t kFrameSamples = kFmSampleRateHz / 70;

Song builtInSong() {
    Song song;
    DataStream stream(std::span<const int16_t>(sections::kStream).subspan(sections::kSongAt));
    loadSong(stream, song);
    return song;
}

// Six voices: square, saw and triangle waves at a few pitches, one gliding.
FmChannelFrame synthesise(int64_t n) {
    FmChannelFrame frame{};
    const int64_t periods[6] = {1528, 380, 190, 253, 127, 96};
    for (int c = 0; c < 6; ++c) {
        const int64_t period = periods[c] + (c == 5 ? (n / 4000) % 40 : 0);
        const int64_t phase = n % period;
        switch (c % 3) {
        case 0: frame[static_cast<size_t>(c)] = phase < period / 2 ? 3000 : -3000; break;
        case 1: frame[static_cast<size_t>(c)] = static_cast<int32_t>(phase * 6000 / period - 3000); break;
        default:
            frame[static_cast<size_t>(c)] =
                static_cast<int32_t>((phase < period / 2 ? phase : period - phase) * 12000 / period - 3000);
            break;
        }
    }
    return frame;
}

struct Rig {
    Rig() {
        channels[0] = {
            .instrument = 1, .volume = 64, .note = 0, .octave = 2, .baseFnum = 0x157, .effect = 0x0F03};
        for (size_t c = 1; c < 6; ++c)
            channels[c] = {.instrument = static_cast<int16_t>(c + 1),
                           .volume = 48,
                           .note = static_cast<int16_t>(c),
                           .octave = 4,
                           .baseFnum = 0x200,
                           .effect = 0x0037};
        heard = {.orderPos = 10, .row = 26, .speed = 3, .started = true};
    }
    void feed() {
        for (auto& f : block) f = synthesise(produced++);
        view.push(block);
    }
    Song song = builtInSong();
    ChannelStates channels{};
    HeardRow heard{};
    MusicView view;
    std::vector<FmChannelFrame> block = std::vector<FmChannelFrame>(static_cast<size_t>(kFrameSamples));
    int64_t produced = 0;
};

void drawFrames(benchmark::State& state, int width, int height) {
    Rig rig;
    for (int i = 0; i < 10; ++i) rig.feed();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const Rgb24Canvas canvas{pixels.data(), width, height, static_cast<ptrdiff_t>(width) * 3};
    for (auto _ : state) {
        state.PauseTiming();
        rig.feed();
        state.ResumeTiming();
        rig.view.draw(canvas, rig.song, rig.produced, rig.heard, rig.channels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_MusicViewFrame480x1080(benchmark::State& state) { drawFrames(state, 480, 1080); }
void BM_MusicViewFrame320x400(benchmark::State& state) { drawFrames(state, 320, 400); }
void BM_MusicViewFrame960x1080(benchmark::State& state) { drawFrames(state, 960, 1080); }
void BM_MusicViewFrame1280x960(benchmark::State& state) { drawFrames(state, 1280, 960); }

void BM_ScopeTriggersSixChannels(benchmark::State& state) {
    Rig rig;
    for (int i = 0; i < 10; ++i) rig.feed();
    std::array<ScopeTrigger, 6> triggers;
    for (auto _ : state) {
        state.PauseTiming();
        rig.feed();
        state.ResumeTiming();
        for (int c = 0; c < 6; ++c)
            benchmark::DoNotOptimize(
                triggers[static_cast<size_t>(c)].follow(rig.view.history(), c, rig.produced));
    }
}

// The song on the chip: its channels' samples and register writes, recorded once.
struct SongRecording {
    struct Write {
        int64_t sample;
        uint8_t reg, value;
    };
    class Recorder final : public NullHost {
      public:
        explicit Recorder(SongRecording& r) : r_(r) {}
        void onChannelAudio(std::span<const FmChannelFrame> frames) override {
            r_.frames.insert(r_.frames.end(), frames.begin(), frames.end());
        }
        void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override {
            r_.writes.push_back({fmSamplesAt(time), reg, value});
        }

      private:
        SongRecording& r_;
    };
    SongRecording() {
        StartTables tables;
        Song song;
        DataStream stream;
        readOperatorSlots(stream, tables);
        readFNumbers(stream, tables);
        readTexture(stream, tables);
        readTexturePalette(stream, tables);
        readObject(stream, tables);
        loadSong(stream, song);
        Recorder host(*this);
        Machine machine(host);
        NukedFmChip chip;
        machine.board().plugFmChip(&chip);
        machine.board().tapFmChannels(true);
        PlayerTick player(machine, song, tables.operatorSlotTable, tables.fNumberTable);
        machine.armTick(&player, 18);
        machine.enableTick();
        machine.setTimerRate(1310);
        while (machine.board().now() < secondsToTicks(kEndSeconds)) machine.waitRetrace();
        machine.board().finishAudio();
    }
    static constexpr double kStartSeconds = 30.0, kEndSeconds = 40.0;
    std::vector<FmChannelFrame> frames;
    std::vector<Write> writes;
};

const SongRecording& songRecording() {
    static const SongRecording recording;
    return recording;
}

// The view fed the recording up to a moment, then a frame at a time.
struct SongRig {
    explicit SongRig(ScopeStyle style = {}) : view(65536, style) { start(); }
    void start() {
        view.reset(0);
        view.chipPoweredOn();
        fed = 0;
        next = 0;
        feedTo(fmSamplesAt(secondsToTicks(SongRecording::kStartSeconds)));
    }
    void feedTo(int64_t end) {
        const SongRecording& r = songRecording();
        for (; next < r.writes.size() && r.writes[next].sample < end; ++next)
            view.chipWrite(r.writes[next].sample, r.writes[next].reg, r.writes[next].value);
        view.push(std::span<const FmChannelFrame>(r.frames).subspan(static_cast<size_t>(fed),
                                                                    static_cast<size_t>(end - fed)));
        fed = end;
    }
    // The next frame's samples, from the start again at the recording's end.
    void feedFrame() {
        if (fed + kFrameSamples > static_cast<int64_t>(songRecording().frames.size())) start();
        feedTo(fed + kFrameSamples);
    }
    Song song = builtInSong();
    ChannelStates channels = Rig().channels;
    HeardRow heard{.orderPos = 10, .row = 26, .speed = 3, .started = true};
    MusicView view;
    int64_t fed = 0;
    size_t next = 0;
};

void songFrames(benchmark::State& state, int width, int height, MusicViewKind kind, ScopeStyle style = {}) {
    SongRig rig(style);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const Rgb24Canvas canvas{pixels.data(), width, height, static_cast<ptrdiff_t>(width) * 3};
    for (auto _ : state) {
        state.PauseTiming();
        rig.feedFrame();
        state.ResumeTiming();
        rig.view.draw(canvas, rig.song, rig.fed, rig.heard, rig.channels, kind);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_MusicViewFrameOfTheSong480x1080(benchmark::State& state) {
    songFrames(state, 480, 1080, MusicViewKind::Full);
}
// --view scopes, and with 3-pixel lines.
void BM_ScopesFrameOfTheSong1920x1080(benchmark::State& state) {
    songFrames(state, 1920, 1080, MusicViewKind::Scopes);
}
void BM_ScopesFrameOfTheSongWideLines1920x1080(benchmark::State& state) {
    songFrames(state, 1920, 1080, MusicViewKind::Scopes, ScopeStyle{.windowMs = 40, .lineWidthPx = 3});
}

BENCHMARK(BM_MusicViewFrameOfTheSong480x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopesFrameOfTheSong1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopesFrameOfTheSongWideLines1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicViewFrame480x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicViewFrame320x400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicViewFrame960x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicViewFrame1280x960)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeTriggersSixChannels)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace gm

BENCHMARK_MAIN();
