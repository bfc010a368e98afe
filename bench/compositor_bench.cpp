// The output compositor against ffmpeg's xstack filter graph, both composing
// ten 1920x1080 sources into the 9+1 layout at 1920x1080, in memory:
//
// - compositor: each source's two pictures are held in memory; every output
//   frame each window gets a new picture (a fresh reference, as a decoder
//   delivers one), which is scaled once to its window (our own scaler:
//   bilinear down the columns, along the rows bilinear for the big window and
//   averaging the five source pixels under each small-window pixel): a small
//   window's as it is handed over, then copied into the frame; the big
//   window's into the frame; the frame is drawn on three threads (the
//   caller's and the compositor's two drawing helpers, the changed windows
//   side by side), the CPU of all counted; no output written. Two more runs,
//   with no peer, give only the big window (one source moving, the others
//   still) or no window (a still scene) a new picture each frame.
// - ffmpeg: each source's two pictures are read once and then looped in
//   memory (loop filter); every output frame each is scaled into its window
//   (scale, flags=fast_bilinear) and stacked (xstack); -threads 1 and
//   -filter_complex_threads 1: its filters on more threads cost it more CPU
//   (three: 220-320 ms per output second against 179-183 on one), so it gets
//   its cheapest; output to the null muxer. Its CPU time is the
//   marginal cost of a long run over a short one, so start-up and reading
//   the inputs are left out.
//
// Measure: CPU milliseconds per output second (30 frames). Target: compositor
// / ffmpeg below 1.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "ffmpeg_cpu.h"
#include "hi_sys.h"
#include "hi_vb.h"
#include "mpi_test.h"
#include "mpi_test_vo.h"
#include "sample_comm_vo.h"

namespace {

constexpr int kSources = 10, kFps = 30, kPicturesPerSource = 2;
// The threads that draw a frame: the caller's and the compositor's two helpers.
constexpr int kDrawThreads = 3;
// ffmpeg's filter threads: its cheapest.
constexpr int kFfmpegFilterThreads = 1;
constexpr uint32_t kWidth = 1920, kHeight = 1080;
// ffmpeg's short and long runs, in output frames.
constexpr int kShortFrames = 30, kLongFrames = 330;

double compositor_ms_per_second = 0;

// A picture of source s, variant v: a gradient, so that scaling does real work.
mpi_test::PictureRef source_picture(int s, int v) {
    return mpi_test::make_picture(kWidth, kHeight, [&](mpi_test::ImageView& img) {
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

// state.range(0): the windows (the last ones: the big window first) that get
// a new picture every frame.
void BM_CompositorTenWindows(benchmark::State& state) {
    const int moving = int(state.range(0));
    state.SetLabel(std::string("ten 1920x1080 sources in memory, ") +
                   (moving == kSources ? "each window" : std::to_string(moving) + " window(s)") +
                   " a new picture a frame, own scaler (bilinear columns; rows bilinear, 5:1 averaged) into 9+1, " + std::to_string(kDrawThreads) + " threads, no output" +
                   (moving == kSources ? "; peer: BM_FfmpegXstackTenWindows" : ""));
    if (!start_output()) {
        state.SkipWithError("output did not start");
        return;
    }
    std::vector<mpi_test::PictureRef> pictures;
    for (int s = 0; s < kSources; ++s)
        for (int v = 0; v < kPicturesPerSource; ++v) pictures.push_back(source_picture(s, v));
    for (int s = 0; s < kSources; ++s) mpi_test::inject_into({HI_ID_VO, 0, s}, pictures[s * kPicturesPerSource]);
    benchmark::DoNotOptimize(mpi_test::vo_compose_now(0));
    double cpu_ms = 0;
    int frame = 0;
    for (auto _ : state) {
        const double before = process_cpu_ms();
        for (int f = 0; f < kFps; ++f, ++frame) {
            for (int s = kSources - moving; s < kSources; ++s) {
                // A fresh reference each frame, as a decoder delivers one.
                auto p = std::make_shared<mpi_test::Picture>(*pictures[s * kPicturesPerSource + frame % 2]);
                mpi_test::inject_into({HI_ID_VO, 0, s}, p);
            }
            benchmark::DoNotOptimize(mpi_test::vo_compose_now(0));
        }
        cpu_ms += process_cpu_ms() - before;
    }
    const double ms_per_second = cpu_ms / double(state.iterations());
    if (moving == kSources) compositor_ms_per_second = ms_per_second;
    state.counters["cpu_ms_per_output_s"] = ms_per_second;
    mpi_test::vo_hold_clock(false);
    mpi_test::reset_platform();
}

// ffmpeg's inputs: each source's two pictures as a raw yuv420p file, in a
// folder of their own.
class RawInputs {
public:
    RawInputs() : dir_(std::filesystem::temp_directory_path() / ("mosaro_xstack_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir_);
        for (int s = 0; s < kSources; ++s) {
            const std::string path = (dir_ / ("src" + std::to_string(s) + ".yuv")).string();
            std::ofstream out(path, std::ios::binary);
            for (int v = 0; v < kPicturesPerSource; ++v) {
                const mpi_test::PictureRef p = source_picture(s, v);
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
        std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-filter_complex_threads",
                                      std::to_string(kFfmpegFilterThreads)};
        for (const auto& f : files_) {
            for (const char* x :
                 {"-threads", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-r", "30", "-i"})
                a.push_back(x);
            a.push_back(f);
        }
        return a;
    }

private:
    std::filesystem::path dir_;
    std::vector<std::string> files_;
};

// The same layout as the 9+1 plan: windows 0-4 along the bottom, 5-8 up the
// right-hand column, 9 the big window; every input looped in memory.
std::string xstack_graph() {
    const char* places[kSources] = {"0_864",    "384_864",  "768_864",  "1152_864", "1536_864",
                                    "1536_648", "1536_432", "1536_216", "1536_0",   "0_0"};
    std::string graph, stack, layout;
    for (int s = 0; s < kSources; ++s) {
        char filter[160];
        std::snprintf(filter, sizeof filter, "[%d:v]loop=loop=-1:size=%d:start=0,scale=%s:flags=fast_bilinear[w%d];",
                      s, kPicturesPerSource, s == 9 ? "1536:864" : "384:216", s);
        graph.append(filter);
        stack.append("[w").append(std::to_string(s)).append("]");
        if (s) layout.append("|");
        layout.append(places[s]);
    }
    return graph.append(stack).append("xstack=inputs=10:layout=").append(layout).append("[out]");
}

// Runs ffmpeg for `frames` output frames; its CPU time (user + system) in ms, or -1.
double run_ffmpeg(const RawInputs& inputs, int frames) {
    std::vector<std::string> args = inputs.args();
    for (const std::string& a : {std::string("-filter_complex"), xstack_graph(), std::string("-map"),
                                 std::string("[out]"), std::string("-frames:v"), std::to_string(frames),
                                 std::string("-f"), std::string("null"), std::string("-")})
        args.push_back(a);
    return ffmpeg_cpu_ms(std::move(args));
}

void BM_FfmpegXstackTenWindows(benchmark::State& state) {
    state.SetLabel("ffmpeg: the same ten pictures looped in memory, scale fast_bilinear + xstack into 9+1, -threads 1 "
                   "-filter_complex_threads " + std::to_string(kFfmpegFilterThreads) + ", null muxer; marginal CPU of 330 over 30 frames");
    const RawInputs inputs;
    double marginal_ms = 0;
    for (auto _ : state) {
        const double short_ms = run_ffmpeg(inputs, kShortFrames), long_ms = run_ffmpeg(inputs, kLongFrames);
        if (short_ms < 0 || long_ms < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        marginal_ms += long_ms - short_ms;
    }
    const double ffmpeg_ms = marginal_ms / double(state.iterations()) * kFps / (kLongFrames - kShortFrames);
    state.counters["cpu_ms_per_output_s"] = ffmpeg_ms;
    if (compositor_ms_per_second > 0 && ffmpeg_ms > 0)
        state.counters["compositor_over_ffmpeg"] = compositor_ms_per_second / ffmpeg_ms;
}

}  // namespace

BENCHMARK(BM_CompositorTenWindows)->Arg(kSources)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FfmpegXstackTenWindows)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
