// One frame of the music view at the size of a 1920 x 1080 recording's side panel (480 x 1080),
// the scopes following six sounding channels of steady and changing tones and the built-in
// song's pattern: the whole show recorded at 70 frames a second three times faster than real
// time leaves under 4.7 ms a frame for everything, so the view's share should stay well under
// 1 ms. Also the scopes' triggers alone, and the picture at the other layouts' sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "data/data_stream.h"
#include "host/music_view/music_view.h"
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

BENCHMARK(BM_MusicViewFrame480x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicViewFrame320x400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicViewFrame960x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicViewFrame1280x960)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeTriggersSixChannels)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace gm

BENCHMARK_MAIN();
