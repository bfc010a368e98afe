// The local input's test pattern: what one 1920x1080 picture costs to make.
// Target: 30 pictures a second take under 5% of one core (1.67 ms a picture).
#include <benchmark/benchmark.h>

#include "mpi_test_vi.h"

namespace {

void BM_ViTestPattern1080p(benchmark::State& state) {
    uint32_t frame = 0;
    for (auto _ : state) {
        mpi_test::PictureRef p = mpi_test::make_vi_test_pattern(1920, 1080, frame++);
        benchmark::DoNotOptimize(p->plane[0]);
    }
    // Seconds of CPU per second of input, the share of one core.
    state.counters["core_share_at_30fps"] =
        benchmark::Counter(double(state.iterations()) / 30.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ViTestPattern1080p)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
