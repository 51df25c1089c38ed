// How fast --frames can write: one indexed PNG per shown frame, for a busy text frame (720 x 400)
// and a busy graphics frame (320 x 200). A whole-show capture writes about 8000 of them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "host/outputs/png_file.h"
#include "machine/board/scanout.h"

namespace {

std::unique_ptr<gm::IndexedFrame> busyFrame(int width, int height) {
    auto frame = std::make_unique<gm::IndexedFrame>();
    frame->width = width;
    frame->height = height;
    uint32_t state = 12345;
    for (int i = 0; i < width * height; ++i) {
        // Runs of a few pixels with varying colours, like shaded text cells.
        if (i % 9 == 0) state = state * 1103515245u + 12345u;
        frame->pixels[static_cast<size_t>(i)] = static_cast<uint8_t>((state >> 16) & 0x3F);
    }
    for (size_t i = 0; i < frame->palette.size(); ++i) frame->palette[i] = static_cast<uint8_t>(i);
    return frame;
}

void writeFrames(benchmark::State& state, int width, int height) {
    const auto frame = busyFrame(width, height);
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) gm::writeIndexedPng(sink, "/dev/null", *frame);
    std::fclose(sink);
    state.SetItemsProcessed(state.iterations());
}

void BM_TextFramePng(benchmark::State& state) { writeFrames(state, 720, 400); }
void BM_GraphicsFramePng(benchmark::State& state) { writeFrames(state, 320, 200); }

BENCHMARK(BM_TextFramePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphicsFramePng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
