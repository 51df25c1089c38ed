// Sharp scaling of one scanned-out frame to the default recording size (1440 x 1080), as the
// video recorder does for every changed frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/recorder/sharp_scaler.h"

namespace {

// The generator starts from a fixed seed, so a given size yields the same picture on each run. Its
// state carries on from the palette into the pixels, and the product wraps in 32 bits; bits 16 to
// 23 become the byte, because the low bits of such a generator repeat quickly.
gm::IndexedFrame noiseFrame(int width, int height) {
    gm::IndexedFrame f;
    f.width = width;
    f.height = height;
    uint32_t state = 1;
    for (uint8_t& c : f.palette) c = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < width * height; ++i)
        f.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    return f;
}

void scaleTo1440x1080(benchmark::State& state, int width, int height, gm::ScaledFormat format) {
    const gm::IndexedFrame frame = noiseFrame(width, height);
    // Built before the timed loop, so its construction stays out of the figure.
    gm::SharpScaler scaler(1440, 1080, format);
    // One set of buffers serves both formats: the first has room for three bytes a pixel, and the
    // other two are halved each way, as 4:2:0 chroma needs.
    std::vector<uint8_t> y(1440 * 1080 * 3), u(720 * 540), v(720 * 540);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    // Bytes per row: 4320 for packed RGB, 1440 for luma alone.
    const int strides[3] = {format == gm::ScaledFormat::Rgb24 ? 1440 * 3 : 1440, 720, 720};
    for (auto _ : state) {
        scaler.scale(frame, planes, strides);
        benchmark::DoNotOptimize(y.data());
    }
    // One item is one scaled frame, so the items-per-second figure reads as frames per second.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

void BM_Graphics320x200ToVideo(benchmark::State& s) {
    scaleTo1440x1080(s, 320, 200, gm::ScaledFormat::Yuv420pBt709);
}
void BM_Text720x400ToVideo(benchmark::State& s) {
    scaleTo1440x1080(s, 720, 400, gm::ScaledFormat::Yuv420pBt709);
}
void BM_Graphics320x200ToRgb(benchmark::State& s) { scaleTo1440x1080(s, 320, 200, gm::ScaledFormat::Rgb24); }

} // namespace

BENCHMARK(BM_Graphics320x200ToVideo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text720x400ToVideo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Graphics320x200ToRgb)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
