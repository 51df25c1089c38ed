// The bare FM core: renders as many samples as a stretch of show time with no register writes,
// in the same 709-sample pieces the machine asks for once per retrace edge. This is the floor
// under the whole show's cost: the show renders the same samples and does its own work on top.
//
//   fm_core_bench [--seconds=S] [--core=nuked|dosbox] [Google Benchmark flags]
//
// S defaults to 115.03, the length of the whole show when nobody presses a key. bench/show_bench.sh
// runs it side by side with the show.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/board/clock.h"
#include "machine/fm/fm_cores.h"

namespace gm {
namespace {

constexpr size_t kPiece = 709; // FM samples per retrace edge, near enough

void renderShowLength(benchmark::State& state, FmCore core, double seconds) {
    const int64_t total = fmSamplesAt(secondsToTicks(seconds));
    std::vector<int16_t> buffer(kPiece);
    for (auto _ : state) {
        const std::unique_ptr<FmChip> chip = makeFmChip(core);
        for (int64_t done = 0; done < total;) {
            const auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kPiece), total - done));
            chip->generate(buffer.data(), n);
            done += static_cast<int64_t>(n);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["samples"] = static_cast<double>(total);
    state.counters["show_s"] = seconds;
    state.counters["x_real_time"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace
} // namespace gm

int main(int argc, char** argv) {
    double seconds = 115.03;
    std::string core = "nuked";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.starts_with("--seconds="))
            seconds = std::atof(argv[i] + 10);
        else if (arg.starts_with("--core="))
            core = std::string(arg.substr(7));
        else
            rest.push_back(argv[i]);
    }
    const std::optional<gm::FmCore> fmCore = gm::fmCoreNamed(core);
    if (!fmCore || seconds <= 0) {
        std::fprintf(stderr, "fm_core_bench: --seconds=S (S > 0) and --core=nuked|dosbox\n");
        return 2;
    }
    benchmark::RegisterBenchmark(("BareFmCore/" + core).c_str(), [=](benchmark::State& state) {
        gm::renderShowLength(state, *fmCore, seconds);
    })->Unit(benchmark::kMillisecond);
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
