// Cost of the music on top of the chip emulation: 150 s of show time rendered by the default
// core alone (no writes), against the same samples rendered through the machine with the
// player driving the chip and both FM captures recording (the built-in song, and a busy song
// with a note on every channel and row and an arpeggio refresh on every tick). The ratio of
// the two is the overhead; the goal is under 10 %. The core works harder while voices sound,
// so two more references: all nine voices keyed on with no further writes, and the core alone
// replaying the very writes of the show at their sample positions (the same chip work without
// machine, player or captures). Each runs once a repetition, five repetitions, and the fastest
// counts.
//
//   sound_bench [--seconds=S] [Google Benchmark flags]      S: the show time (default 150)
//
// --benchmark_repetitions=N replaces the five repetitions (CI runs one of 3 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "data/data_stream.h"
#include "data/start_tables.h"
#include "host/fm_capture/dro_writer.h"
#include "host/fm_capture/vgm_writer.h"
#include "machine/fm/nuked_fm_chip.h"
#include "machine/machine.h"
#include "sound/player.h"

namespace gm {
namespace {

double showSeconds = 150.0;

// Hands each FM write to both capture writers, so their cost counts as part of the show, and
// tallies samples and writes for the counters. Output goes to /dev/null, which keeps disk speed
// out of the result.
class CaptureHost final : public NullHost {
  public:
    CaptureHost() : vgm_("/dev/null"), dro_("/dev/null") {}
    void onAudio(std::span<const int16_t> samples) override {
        samples_ += static_cast<int64_t>(samples.size());
        // back() is undefined on an empty span. The kept sample gives runShow a result to hand to
        // DoNotOptimize.
        if (!samples.empty()) last_ = samples.back();
    }
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override {
        vgm_.onFmWrite(time, reg, value);
        dro_.onFmWrite(time, reg, value);
        ++writes_;
    }
    void finish(Ticks end) {
        vgm_.finish(end);
        dro_.finish(end);
    }
    int64_t samples_ = 0;
    int64_t writes_ = 0;
    int16_t last_ = 0;

  private:
    VgmWriter vgm_;
    DroWriter dro_;
};

struct SongSetup {
    StartTables tables;
    Song song;
};

// All readers share one stream and each starts where the one before stopped, so the calls must
// follow the stream's section order. The texture, palette and object are read just to bring the
// position to the song.
SongSetup builtInSong() {
    SongSetup s;
    DataStream stream;
    readOperatorSlots(stream, s.tables);
    readFNumbers(stream, s.tables);
    readTexture(stream, s.tables);
    readTexturePalette(stream, s.tables);
    readObject(stream, s.tables);
    loadSong(stream, s.song);
    return s;
}

SongSetup busySong() {
    SongSetup s = builtInSong();
    for (size_t t = 0; t < kTrackCount; ++t)
        for (size_t row = 0; row < kTrackRows; ++row) {
            // Notes stay within 0 to 11 and instruments within 1 to 7. On track 0, rows 0, 1 and 2
            // give notes 0, 7 and 2 (14 % 12), so neighbouring rows differ.
            const auto n = static_cast<int16_t>((row * 7 + t) % 12);
            s.song.trackCells[t][row] = Cell{n, 4, static_cast<int16_t>(1 + (row + t) % 7), 0x0037};
        }
    s.song.trackCells[0][0].effect = 0x0F02;
    // Each position names the same tracks, 1 for channel 0, 2 for channel 1 and so on, which keeps
    // the load even through the song.
    for (auto& position : s.song.orderTable)
        for (size_t c = 0; c < kSongChannels; ++c) position[c] = static_cast<int16_t>(c + 1);
    return s;
}

void renderBare(benchmark::State& state, bool voicesSounding) {
    const int64_t total = fmSamplesAt(secondsToTicks(showSeconds));
    std::vector<int16_t> buffer(4096);
    for (auto _ : state) {
        NukedFmChip chip;
        if (voicesSounding) {
            for (uint8_t ch = 0; ch < 9; ++ch) {
                const auto s = static_cast<uint8_t>((ch / 3) * 8 + ch % 3);
                const uint8_t writes[][2] = {{0x20, 1},    {0x23, 1}, {0x60, 0xF0},
                                             {0x63, 0xF0}, {0x80, 0}, {0x83, 0}};
                for (const auto& w : writes) chip.write(static_cast<uint8_t>(w[0] + s), w[1]);
                chip.write(static_cast<uint8_t>(0xA0 + ch), 0x57);
                chip.write(static_cast<uint8_t>(0xB0 + ch), 0x31);
            }
        }
        for (int64_t done = 0; done < total;) {
            const auto n = static_cast<size_t>(std::min<int64_t>(4096, total - done));
            chip.generate(buffer.data(), n);
            done += static_cast<int64_t>(n);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["samples"] = static_cast<double>(total);
}

void BM_BareCore(benchmark::State& state) { renderBare(state, false); }
void BM_BareCoreNineVoicesSounding(benchmark::State& state) { renderBare(state, true); }

void runShow(benchmark::State& state, const SongSetup& setup) {
    int64_t writes = 0, samples = 0;
    for (auto _ : state) {
        CaptureHost host;
        Machine machine(host);
        NukedFmChip chip;
        machine.board().plugFmChip(&chip);
        PlayerTick player(machine, setup.song, setup.tables.operatorSlotTable, setup.tables.fNumberTable);
        machine.armTick(&player, 18);
        machine.enableTick();
        machine.setTimerRate(1310);
        const Ticks end = secondsToTicks(showSeconds);
        while (machine.board().now() < end) machine.waitRetrace();
        machine.board().finishAudio();
        host.finish(machine.board().now());
        writes = host.writes_;
        samples = host.samples_;
        benchmark::DoNotOptimize(host.last_);
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["fm_writes"] = static_cast<double>(writes);
}

struct SampleWrite {
    int64_t sample;
    uint8_t reg, value;
};

class WriteRecorder final : public NullHost {
  public:
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override {
        // Uses the same tick-to-sample conversion as the render length, so positions and total
        // share one scale.
        writes.push_back({fmSamplesAt(time), reg, value});
    }
    std::vector<SampleWrite> writes;
};

std::vector<SampleWrite> showWrites(const SongSetup& setup) {
    WriteRecorder host;
    Machine machine(host);
    PlayerTick player(machine, setup.song, setup.tables.operatorSlotTable, setup.tables.fNumberTable);
    machine.armTick(&player, 18);
    machine.enableTick();
    machine.setTimerRate(1310);
    while (machine.board().now() < secondsToTicks(showSeconds)) machine.waitRetrace();
    return host.writes;
}

void BM_BareCoreReplayingTheBuiltInSongsWrites(benchmark::State& state) {
    const std::vector<SampleWrite> writes = showWrites(builtInSong());
    const int64_t total = fmSamplesAt(secondsToTicks(showSeconds));
    std::vector<int16_t> buffer(4096);
    for (auto _ : state) {
        NukedFmChip chip;
        int64_t done = 0;
        size_t next = 0;
        while (done < total) {
            const int64_t until = next < writes.size() ? std::min(writes[next].sample, total) : total;
            while (done < until) {
                const auto n = static_cast<size_t>(std::min<int64_t>(4096, until - done));
                chip.generate(buffer.data(), n);
                done += static_cast<int64_t>(n);
            }
            while (next < writes.size() && writes[next].sample <= done) {
                chip.write(writes[next].reg, writes[next].value);
                ++next;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["fm_writes"] = static_cast<double>(writes.size());
}

void BM_PlayerAndCaptures_BuiltInSong(benchmark::State& state) { runShow(state, builtInSong()); }
void BM_PlayerAndCaptures_BusySong(benchmark::State& state) { runShow(state, busySong()); }

// The fastest of the repetitions is the figure least disturbed by other work on the machine.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace
} // namespace gm

int main(int argc, char** argv) {
    std::vector<char*> rest;
    bool repetitionsGiven = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.starts_with("--seconds=")) {
            gm::showSeconds = std::atof(argv[i] + 10);
        } else {
            repetitionsGiven = repetitionsGiven || arg.starts_with("--benchmark_repetitions=");
            rest.push_back(argv[i]);
        }
    }
    if (gm::showSeconds <= 0) {
        std::fprintf(stderr, "sound_bench: --seconds=S (S > 0)\n");
        return 2;
    }
    static char fiveRepetitions[] = "--benchmark_repetitions=5";
    if (!repetitionsGiven) rest.push_back(fiveRepetitions);
    const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
        {"BM_BareCore", gm::BM_BareCore},
        {"BM_BareCoreNineVoicesSounding", gm::BM_BareCoreNineVoicesSounding},
        {"BM_BareCoreReplayingTheBuiltInSongsWrites", gm::BM_BareCoreReplayingTheBuiltInSongsWrites},
        {"BM_PlayerAndCaptures_BuiltInSong", gm::BM_PlayerAndCaptures_BuiltInSong},
        {"BM_PlayerAndCaptures_BusySong", gm::BM_PlayerAndCaptures_BusySong},
    };
    for (const auto& [name, run] : benchmarks)
        benchmark::RegisterBenchmark(name, run)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->ComputeStatistics("min", gm::fastest);
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
