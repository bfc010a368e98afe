// The local input's test pattern: what one 1920x1080 picture costs to make,
// as the input makes them (in memory reused once the frame before is let
// go, only the moving block painted again), and made afresh each time (the
// whole picture copied from the still background).
// Target: 30 pictures a second take under 5% of one core (1.67 ms a picture).
#include <benchmark/benchmark.h>

#include "mpi_test_vi.h"

namespace {

void report(benchmark::State& state) {
    // Seconds of CPU per second of input, the share of one core.
    state.counters["core_share_at_30fps"] =
        benchmark::Counter(double(state.iterations()) / 30.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ViTestPattern1080pReused(benchmark::State& state) {
    state.SetLabel("as the input makes them: the frame before let go, its memory reused");
    mpi_test::TestPatternFrames frames;
    uint32_t frame = 0;
    for (auto _ : state) {
        mpi_test::PictureRef p = frames.make(1920, 1080, frame, frame);
        ++frame;
        benchmark::DoNotOptimize(p->plane[0]);
    }
    report(state);
}
BENCHMARK(BM_ViTestPattern1080pReused)->Unit(benchmark::kMillisecond);

void BM_ViTestPattern1080pAfresh(benchmark::State& state) {
    state.SetLabel("each picture in memory of its own, copied whole from the background");
    uint32_t frame = 0;
    for (auto _ : state) {
        mpi_test::PictureRef p = mpi_test::make_vi_test_pattern(1920, 1080, frame++);
        benchmark::DoNotOptimize(p->plane[0]);
    }
    report(state);
}
BENCHMARK(BM_ViTestPattern1080pAfresh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
