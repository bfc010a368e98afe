// The titles' cost on the output: blending the ten titles of the 9+1 layout
// into a 1920x1080 picture, and redrawing one title as a cursor move does.
// Targets: the blend takes under 2 ms of the 33 ms a frame has at 30 frames
// per second; a title redraw takes under 1 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "hi_sys.h"
#include "hi_vb.h"
#include "mpi_test.h"
#include "mpi_test_rgn.h"
#include "qv_osd.h"

namespace {

// Standard output goes nowhere while titles are drawn: they report every step.
class Quiet {
public:
    Quiet() : saved_(dup(STDOUT_FILENO)) {
        fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~Quiet() {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void start_with_titles() {
    mpi_test::start_system();
    Quiet quiet;
    for (int w = 0; w <= 8; ++w) QV_OSD_Init(w, 9, 190 + w, 0);
    QV_OSD_Init(9, 10, 199, 0);
}

// The ten windows of the 9+1 layout.
std::vector<mpi_test::WindowPlacement> nine_plus_one() {
    std::vector<mpi_test::WindowPlacement> out;
    for (int i = 0; i <= 4; ++i) out.push_back({0, i, {i * 384, 864, 384, 216}});
    for (int i = 5; i <= 8; ++i) out.push_back({0, i, {1536, (8 - i) * 216, 384, 216}});
    out.push_back({0, 9, {0, 0, 1536, 864}});
    return out;
}

void BM_BlendTenTitles(benchmark::State& state) {
    start_with_titles();
    mpi_test::Image canvas(1920, 1080);
    canvas.view().fill(mpi_test::rgb_to_yuv(40, 80, 120));
    const auto windows = nine_plus_one();
    for (auto _ : state) {
        mpi_test::paint_overlays(canvas.view(), windows);
        benchmark::DoNotOptimize(canvas.view().plane[0][0]);
    }
    mpi_test::reset_platform();
}
BENCHMARK(BM_BlendTenTitles)->Unit(benchmark::kMicrosecond);

void BM_RedrawOneTitle(benchmark::State& state) {
    start_with_titles();
    int selected = 0;
    {
        Quiet quiet;
        for (auto _ : state) {
            QV_OSD_Destory1(7, 0, 0);
            QV_OSD_Init(7, 9, 197, selected ^= 1);
        }
    }
    mpi_test::reset_platform();
}
BENCHMARK(BM_RedrawOneTitle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
