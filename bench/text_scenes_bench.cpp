// Cost of the text scenes' drawing: one plasma frame (4000 cells) and one scroller step, with
// and without its 16-retrace wait on the emulated machine. Figures are cells per second.
#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "scenes/text/end_scroller.h"
#include "scenes/text/text_plasma_scene.h"

namespace gm {
namespace {

constexpr int64_t kScreenCells = 80 * 50;
constexpr int64_t kScrollCells = 80 * 48; // the rows a step clears and prints

void BM_DrawPlasmaFrame(benchmark::State& bench) {
    NullHost host;
    Machine machine(host);
    machine.setTextMode80x50();
    PlasmaState state;
    fillPlasmaWave(state.plasmaWave);
    fillPlasmaCells(state.plasmaCells);
    for (auto _ : bench) {
        drawPlasmaFrame(machine, state);
        benchmark::DoNotOptimize(machine.textCells().data());
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kScreenCells);
}
BENCHMARK(BM_DrawPlasmaFrame);

class ScrollerBench {
  public:
    ScrollerBench() : machine(host) {
        machine.selectScreen(ScreenKind::Text);
        machine.setTextSize(80, 50);
        setUpScroller(machine, state);
        state.scrollPosition = 60; // a full screen of lines
    }
    NullHost host;
    Machine machine;
    ScrollerState state;
};

// Clearing and printing one screen of the scroll.
void BM_PrintCredits(benchmark::State& bench) {
    ScrollerBench s;
    for (auto _ : bench) {
        printCredits(s.machine, s.state);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kScrollCells);
}
BENCHMARK(BM_PrintCredits);

// A whole step: the 16 emulated retrace waits, the redraw and the move, round the cycle.
void BM_ScrollStep(benchmark::State& bench) {
    ScrollerBench s;
    for (auto _ : bench) {
        scrollStep(s.machine, s.state);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kScrollCells);
}
BENCHMARK(BM_ScrollStep);

} // namespace
} // namespace gm

BENCHMARK_MAIN();
