// Frame costs of the fastest graphics scenes. Budgets: a rotozoomer frame is paced by one retrace
// (14.3 ms), a wireframe frame by two (28.5 ms); the goal is under 5 % of that on one core.
#include <benchmark/benchmark.h>

#include "driver/demo.h"
#include "scenes/graphics/rotozoomer_scene.h"
#include "scenes/graphics/star_field.h"
#include "scenes/graphics/wireframe_scene.h"

namespace gm {
namespace {

StartTables loadedTables() {
    NullHost host;
    Machine machine(host);
    ShowEvents events;
    Demo demo(machine, events);
    demo.startUp();
    return demo.tables;
}

void reportFrameRate(benchmark::State& state) {
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawRotozoomFrame(benchmark::State& state) {
    NullHost host;
    Machine machine(host);
    const StartTables tables = loadedTables();
    machine.setGraphicsMode();
    RotozoomerState roto;
    fillRotoWave(roto.rotoWave);
    roto.sinAngle = kRotoSinLead;
    for (auto _ : state) {
        drawRotozoomFrame(machine, tables, roto);
        benchmark::DoNotOptimize(machine.frameBuffer().data());
        benchmark::ClobberMemory();
    }
    reportFrameRate(state);
}
BENCHMARK(BM_DrawRotozoomFrame)->Unit(benchmark::kMicrosecond);

// One wireframe frame without its two retrace waits: 128 turns and projections, the clear, a
// star-field step and 512 lines.
void BM_WireframeFrame(benchmark::State& state) {
    NullHost host;
    Machine machine(host);
    const StartTables tables = loadedTables();
    machine.selectScreen(ScreenKind::Graphics);
    StarField starField;
    initStars(machine, starField);
    WireframeState wire;
    for (auto _ : state) {
        placeObject(tables, wire);
        machine.clearScreen();
        stepStars(machine, tables, starField);
        machine.setForeground(kWireframeColour);
        drawObject(machine, tables, wire);
        wire.spinAngle = static_cast<int16_t>((wire.spinAngle + 2) & 255);
        wire.tiltAngle = static_cast<int16_t>((wire.tiltAngle + 1) & 255);
        benchmark::DoNotOptimize(machine.frameBuffer().data());
        benchmark::ClobberMemory();
    }
    reportFrameRate(state);
}
BENCHMARK(BM_WireframeFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace gm

BENCHMARK_MAIN();
