// The output compositor against ffmpeg's xstack filter, both composing ten
// 1920x1080 sources into the 9+1 layout at 1920x1080, every source showing
// a new picture in every output frame (each picture is scaled once).
// Measure: CPU time per output second (30 frames). Target: compositor /
// ffmpeg below 1. ffmpeg's figure includes reading its raw inputs; its cost
// of reading alone is measured too, and the ratio without it reported.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ffmpeg_cpu.h"
#include "hi_sys.h"
#include "hi_vb.h"
#include "mpi_test.h"
#include "mpi_test_vo.h"
#include "sample_comm_vo.h"

namespace {

constexpr int kSources = 10, kFps = 30, kPicturesPerSource = 2;
constexpr uint32_t kWidth = 1920, kHeight = 1080;

double compositor_ms_per_second = 0;

double process_cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A picture of source s, variant v: a gradient, so that scaling does real work.
mpi::core::PictureRef source_picture(int s, int v) {
    return mpi::core::make_picture(kWidth, kHeight, [&](mpi::core::ImageView& img) {
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x) img.plane[0][y * img.stride[0] + x] = uint8_t(x + y + 16 * s + v);
        for (int p = 1; p < 3; ++p)
            for (uint32_t y = 0; y < img.chroma_height(); ++y)
                for (uint32_t x = 0; x < img.chroma_width(); ++x)
                    img.plane[p][y * img.stride[p] + x] = uint8_t(128 + s * 8 - x / 16 + p * v);
    });
}

bool start_output() {
    if (!mpi_test::start_system()) return false;
    mpi_test::vo_hold_clock(true);
    SAMPLE_VO_CONFIG_S vo{};
    SAMPLE_COMM_VO_GetDefConfig(&vo);
    vo.enVoIntfType = VO_INTF_BT1120;  // no HDMI transmitter or stream output in the measure
    vo.enVoMode = VO_MODE_9_1;
    return SAMPLE_COMM_VO_StartVO(&vo) == HI_SUCCESS;
}

void BM_CompositorTenWindows(benchmark::State& state) {
    if (!start_output()) {
        state.SkipWithError("output did not start");
        return;
    }
    std::vector<mpi::core::PictureRef> pictures;
    for (int s = 0; s < kSources; ++s)
        for (int v = 0; v < kPicturesPerSource; ++v) pictures.push_back(source_picture(s, v));
    double cpu_ms = 0;
    int frame = 0;
    for (auto _ : state) {
        const double before = process_cpu_ms();
        for (int f = 0; f < kFps; ++f, ++frame) {
            for (int s = 0; s < kSources; ++s) {
                // A fresh reference each frame, as a decoder delivers one.
                auto p = std::make_shared<mpi::core::Picture>(*pictures[s * kPicturesPerSource + frame % 2]);
                mpi_test::inject_into({HI_ID_VO, 0, s}, p);
            }
            benchmark::DoNotOptimize(mpi_test::vo_compose_now(0));
        }
        cpu_ms += process_cpu_ms() - before;
    }
    compositor_ms_per_second = cpu_ms / double(state.iterations());
    state.counters["cpu_ms_per_output_s"] = compositor_ms_per_second;
    mpi_test::vo_hold_clock(false);
    mpi_test::reset_platform();
}

// ffmpeg's inputs: each source's pictures as a raw yuv420p file of
// kFileFrames frames (half a second), in a folder of their own.
constexpr int kFileFrames = 15;

class RawInputs {
public:
    RawInputs() : dir_(std::filesystem::temp_directory_path() / ("mosaro_xstack_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir_);
        for (int s = 0; s < kSources; ++s) {
            const std::string path = (dir_ / ("src" + std::to_string(s) + ".yuv")).string();
            std::ofstream out(path, std::ios::binary);
            const mpi::core::PictureRef variants[2] = {source_picture(s, 0), source_picture(s, 1)};
            for (int f = 0; f < kFileFrames; ++f) {
                const auto& p = variants[f % 2];
                for (int i = 0; i < 3; ++i) {
                    const uint32_t w = i ? p->width / 2 : p->width, h = i ? p->height / 2 : p->height;
                    for (uint32_t y = 0; y < h; ++y)
                        out.write(reinterpret_cast<const char*>(p->plane[i] + y * p->stride[i]), w);
                }
            }
            files_.push_back(path);
        }
    }
    ~RawInputs() { std::filesystem::remove_all(dir_); }
    // ffmpeg's arguments that open the ten inputs.
    std::vector<std::string> args() const {
        std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error"};
        for (const auto& f : files_) {
            for (const char* x : {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-r", "30", "-i"})
                a.push_back(x);
            a.push_back(f);
        }
        return a;
    }

private:
    std::filesystem::path dir_;
    std::vector<std::string> files_;
};

// The same layout as the 9+1 plan: windows 0-4 along the bottom, 5-8 up
// the right-hand column, 9 the big window.
std::string xstack_graph() {
    const char* places[kSources] = {"0_864",    "384_864",  "768_864",  "1152_864", "1536_864",
                                    "1536_648", "1536_432", "1536_216", "1536_0",   "0_0"};
    std::string graph, stack, layout;
    for (int s = 0; s < kSources; ++s) {
        const char* size = s == 9 ? "1536:864" : "384:216";
        graph += "[" + std::to_string(s) + ":v]scale=" + size + ":flags=fast_bilinear[w" + std::to_string(s) + "];";
        stack += "[w" + std::to_string(s) + "]";
        layout += (s ? "|" : "") + std::string(places[s]);
    }
    return graph + stack + "xstack=inputs=10:layout=" + layout + "[out]";
}

// CPU ms per output second of one ffmpeg run over the inputs, averaged over the iterations.
double measure_ffmpeg(benchmark::State& state, const std::vector<std::string>& args) {
    double cpu_ms = 0;
    for (auto _ : state) {
        const double ms = ffmpeg_cpu_ms(args);
        if (ms < 0) {
            state.SkipWithError("ffmpeg failed");
            return -1;
        }
        cpu_ms += ms;
    }
    return cpu_ms / double(state.iterations()) * kFps / kFileFrames;
}

double ffmpeg_read_ms_per_second = 0;

// ffmpeg only reading the ten raw inputs: its share that is not composition.
void BM_FfmpegReadTenInputs(benchmark::State& state) {
    const RawInputs inputs;
    std::vector<std::string> args = inputs.args();
    for (int s = 0; s < kSources; ++s) {
        args.push_back("-map");
        args.push_back(std::to_string(s) + ":v");
    }
    for (const char* a : {"-f", "null", "-"}) args.push_back(a);
    ffmpeg_read_ms_per_second = measure_ffmpeg(state, args);
    state.counters["cpu_ms_per_output_s"] = ffmpeg_read_ms_per_second;
}

void BM_FfmpegXstackTenInputs(benchmark::State& state) {
    const RawInputs inputs;
    std::vector<std::string> args = inputs.args();
    for (const std::string& a : {std::string("-filter_complex"), xstack_graph(), std::string("-map"),
                                 std::string("[out]"), std::string("-f"), std::string("null"), std::string("-")})
        args.push_back(a);
    const double ffmpeg_ms = measure_ffmpeg(state, args);
    if (ffmpeg_ms <= 0) return;
    state.counters["cpu_ms_per_output_s"] = ffmpeg_ms;
    if (compositor_ms_per_second <= 0) return;
    state.counters["compositor_over_ffmpeg"] = compositor_ms_per_second / ffmpeg_ms;
    if (ffmpeg_read_ms_per_second > 0 && ffmpeg_ms > ffmpeg_read_ms_per_second)
        state.counters["compositor_over_ffmpeg_less_reading"] =
            compositor_ms_per_second / (ffmpeg_ms - ffmpeg_read_ms_per_second);
}

}  // namespace

BENCHMARK(BM_CompositorTenWindows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FfmpegReadTenInputs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegXstackTenInputs)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
