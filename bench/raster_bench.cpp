// Speed of the raster primitives and the star field: lines a second for a wireframe-like mix
// (short edges over the whole object range, many crossing the top edge), long clipped lines,
// glyph rows, and star-field steps a second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "machine/raster.h"
#include "scenes/graphics/caption_writer.h"
#include "scenes/graphics/star_field.h"

namespace gm {
namespace {

struct Line {
    int16_t x1, y1, x2, y2;
};

// 512 edges like those of the tumbling torus: x 14 to 252, y -48 to 194, up to ~40 pixels long.
std::vector<Line> wireframeLikeLines() {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> xs(14, 252), ys(-48, 194), offset(-40, 40);
    std::vector<Line> lines;
    for (int i = 0; i < 512; ++i) {
        const int x = xs(random), y = ys(random);
        lines.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y),
                         static_cast<int16_t>(x + offset(random)), static_cast<int16_t>(y + offset(random))});
    }
    return lines;
}

// Long lines with both ends off the screen in every direction.
std::vector<Line> longClippedLines() {
    std::mt19937 random(2);
    std::uniform_int_distribution<int> xs(-400, 720), ys(-300, 500);
    std::vector<Line> lines;
    for (int i = 0; i < 512; ++i)
        lines.push_back({static_cast<int16_t>(xs(random)), static_cast<int16_t>(ys(random)),
                         static_cast<int16_t>(xs(random)), static_cast<int16_t>(ys(random))});
    return lines;
}

void drawLines(benchmark::State& state, const std::vector<Line>& lines) {
    NullHost host;
    Machine machine(host);
    machine.selectScreen(ScreenKind::Graphics);
    for (auto _ : state) {
        for (const Line& l : lines) drawLine(machine, l.x1, l.y1, l.x2, l.y2, 9, kSolidStyle);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}

void BM_DrawLineWireframeMix(benchmark::State& state) { drawLines(state, wireframeLikeLines()); }
BENCHMARK(BM_DrawLineWireframeMix);

void BM_DrawLineLongClipped(benchmark::State& state) { drawLines(state, longClippedLines()); }
BENCHMARK(BM_DrawLineLongClipped);

void BM_DrawCaption(benchmark::State& state) {
    NullHost host;
    Machine machine(host);
    machine.selectScreen(ScreenKind::Graphics);
    machine.locateRomFont();
    for (auto _ : state) {
        drawCaption(machine, "MOLTEN OWL COLLECTIVE", 245);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 21 * 8); // glyph rows
}
BENCHMARK(BM_DrawCaption);

void BM_StepStars(benchmark::State& state) {
    NullHost host;
    Machine machine(host);
    machine.selectScreen(ScreenKind::Graphics);
    StartTables tables;
    tables.perspectiveDistance = 1000;
    tables.vanishFactorX = 41;
    tables.vanishFactorY = 26;
    StarField field;
    initStars(machine, field);
    for (auto _ : state) {
        stepStars(machine, tables, field);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepStars);

} // namespace
} // namespace gm

BENCHMARK_MAIN();
