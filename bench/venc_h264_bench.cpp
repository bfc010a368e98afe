// Encoding 1920x1080 H.264 at 30 pictures a second, CBR 4096 kbit/s, to a
// file: pictures injected into a VPSS group bound to an encoder channel, the
// stream-getting thread writing "stream_chn0.h264", against ffmpeg encoding
// the same 300 raw pictures (a 30-picture file read ten times) with libx264
// and the encoder unit's preset, tune, threads, profile, GOP and rate control,
// into a raw H.264 file. Start-up, the first picture and teardown are
// excluded on both sides: here the process CPU time from the first picture
// written (channel, thread and coder started) to the last stream written; for
// ffmpeg its CPU time for the 300 pictures less that of the same command
// stopped after the first picture. Both figures are per 299 pictures.
// Measure: CPU time per encoded second, the median of three runs a side.
// Target: at most 1.0x ffmpeg's.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "ffmpeg_cpu.h"
#include "mpi_test.h"
#include "mpi_test_venc.h"
#include "sample_comm_venc.h"
#include "sample_comm_vpss.h"
#include "support/vpss_source.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr int kFps = 30, kSeconds = 10, kDistinct = 30;
constexpr int kPictures = kFps * kSeconds;
constexpr VENC_CHN kChn = 0;

double mosaro_ms_per_second = 0;

// Picture i: a gradient sliding by four pixels a picture with a block
// crossing it, so that every picture differs from the last.
mpi_test::PictureRef picture(int i) {
    return mpi_test::make_picture(kWidth, kHeight, [&](mpi_test::ImageView& img) {
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x) {
                const bool block = x / 64 == uint32_t(i) && y / 64 == 4;
                img.plane[0][y * img.stride[0] + x] = block ? 235 : uint8_t(16 + (x + 2 * y + 4 * i) % 200);
            }
        for (int p = 1; p < 3; ++p)
            for (uint32_t y = 0; y < img.chroma_height(); ++y)
                for (uint32_t x = 0; x < img.chroma_width(); ++x)
                    img.plane[p][y * img.stride[p] + x] = uint8_t(96 + (x / 8 + y / 8 + p * i) % 64);
    });
}

// A private working directory: the stream thread writes into the working
// directory, and ffmpeg's input and output go there too.
class WorkDir {
public:
    WorkDir() : dir_(fs::temp_directory_path() / ("mosaro_venc_bench_" + std::to_string(getpid()))), old_(fs::current_path()) {
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    ~WorkDir() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

private:
    fs::path dir_, old_;
};

// The middle of the runs: one run disturbed by the machine's other work
// does not move it.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F>
bool wait_until(F&& done) {
    for (int i = 0; i < 60000 && !done(); ++i) usleep(1000);
    return done();
}

// One run of the chain over the pictures; false when a step fails.
bool encode_through_the_chain(const std::vector<mpi_test::PictureRef>& pictures, VENC_CHN_ATTR_S* attr,
                              double* cpu_ms) {
    *cpu_ms = 0;
    VENC_GOP_ATTR_S gop{};
    SAMPLE_COMM_VENC_GetGopAttr(VENC_GOPMODE_NORMALP, &gop);
    if (SAMPLE_COMM_VENC_Start(kChn, PT_H264, PIC_1080P, SAMPLE_RC_CBR, VENC_H264_PROFILE_MAIN, &gop) != HI_SUCCESS)
        return false;
    *attr = mpi_test::venc_channel(kChn).attr;
    const VENC_CHN list[] = {kChn};
    if (SAMPLE_COMM_VPSS_Bind_VENC(0, 0, kChn) != HI_SUCCESS || SAMPLE_COMM_VENC_StartGetStream(list, 1) != 0)
        return false;
    double before = 0;
    for (int i = 0; i < kPictures; ++i) {
        // The clock starts once the first picture is written: the coder opens
        // on the first picture, and the peer's figure leaves it out as well.
        if (i == 1) {
            if (!wait_until([] { return mpi_test::venc_channel(kChn).pictures_encoded == 1; }) ||
                !wait_until([] { return fs::exists("stream_chn0.h264") && fs::file_size("stream_chn0.h264") > 0; }))
                return false;
            before = process_cpu_ms();
        }
        // A bound source never waits for the encoder: keep the unit's queue short.
        if (!wait_until([&] {
                const auto v = mpi_test::venc_channel(kChn);
                return v.pictures_received - v.pictures_encoded < 2;
            }))
            return false;
        mpi_test::inject_into({HI_ID_VPSS, 0, 0}, std::make_shared<mpi_test::Picture>(*pictures[i % kDistinct]));
    }
    const bool all = wait_until([] {
        const auto v = mpi_test::venc_channel(kChn);
        return v.pictures_encoded == uint32_t(kPictures) && v.streams_waiting == 0 && v.streams_held == 0;
    });
    *cpu_ms += process_cpu_ms() - before;
    SAMPLE_COMM_VENC_StopGetStream();
    SAMPLE_COMM_VPSS_UnBind_VENC(0, 0, kChn);
    SAMPLE_COMM_VENC_Stop(kChn);
    return all && mpi_test::venc_channel(kChn).pictures_dropped == 0;
}

void BM_MosaroVpssVencStreamThread(benchmark::State& state) {
    state.SetLabel("300 1080p pictures from memory through VPSS, the bound H.264 channel (libx264, unit settings, 1 thread, CBR 4096k) and the stream thread to a file; first picture and start-up left out");
    const WorkDir dir;
    std::vector<mpi_test::PictureRef> pictures;
    for (int i = 0; i < kDistinct; ++i) pictures.push_back(picture(i));
    std::vector<double> runs_ms;
    uintmax_t bytes = 0;
    VENC_CHN_ATTR_S attr{};
    for (auto _ : state) {
        if (!mpi_test::start_system() || !start_vpss_source(0, kWidth, kHeight)) {
            state.SkipWithError("system or VPSS did not start");
            return;
        }
        double cpu_ms = 0;
        const bool ok = encode_through_the_chain(pictures, &attr, &cpu_ms);
        runs_ms.push_back(cpu_ms);
        mpi_test::reset_platform();
        if (!ok) {
            state.SkipWithError("the chain did not encode every picture");
            return;
        }
        bytes = fs::file_size("stream_chn0.h264");
        fs::remove("stream_chn0.h264");
    }
    mosaro_ms_per_second = median(runs_ms) / (double(kPictures - 1) / kFps);
    state.counters["cpu_ms_per_encoded_s"] = mosaro_ms_per_second;
    state.counters["kbit_per_s"] = double(bytes) * 8 / 1000 / kSeconds;
    const auto s = mpi_test::venc_encoder_settings();
    const auto& cbr = attr.stRcAttr.stH264Cbr;
    printf("\nmosaro: %d pictures %ux%u injected into VPSS group 0 -> bound encoder channel (libx264 preset %s, tune %s, "
           "%d thread(s), profile main, GOP %u, CBR %u kbit/s, statistics time %u s) -> stream-getting thread -> "
           "stream_chn0.h264; CPU of the whole process from the first picture written to the last\n",
           kPictures, kWidth, kHeight, s.preset, s.tune, s.threads, cbr.u32Gop, cbr.u32BitRate, cbr.u32StatTime);
}

// ffmpeg's input: the 30 distinct pictures as a raw yuv420p file.
void write_raw_input(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kDistinct; ++i) {
        const auto p = picture(i);
        for (int c = 0; c < 3; ++c) {
            const uint32_t w = c ? p->width / 2 : p->width, h = c ? p->height / 2 : p->height;
            for (uint32_t y = 0; y < h; ++y) out.write(reinterpret_cast<const char*>(p->plane[c] + y * p->stride[c]), w);
        }
    }
}

void BM_FfmpegLibx264SameSettings(benchmark::State& state) {
    state.SetLabel("ffmpeg: the same 300 raw pictures (a 30-picture file read ten times, page cache), libx264 with the same preset, tune, threads, profile, GOP and CBR, to a file; less a 1-picture run");
    const WorkDir dir;
    write_raw_input("input.yuv");
    const auto s = mpi_test::venc_encoder_settings();
    const std::string rate = "4096k", gop = "30";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-stream_loop", std::to_string(kSeconds - 1),
                                     "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-r", "30",
                                     "-i", "input.yuv", "-c:v", "libx264", "-preset", s.preset, "-tune", s.tune,
                                     "-threads", std::to_string(s.threads), "-profile:v", "main", "-g", gop, "-bf", "0",
                                     "-b:v", rate, "-maxrate", rate, "-minrate", rate, "-bufsize", rate,
                                     "-x264-params", "scenecut=0:keyint=" + gop + ":min-keyint=" + gop,
                                     "-f", "h264", "-y", "out.h264"};
    std::vector<std::string> one_picture = args;
    one_picture.insert(one_picture.end() - 4, {"-frames:v", "1"});
    std::vector<double> runs_ms;
    uintmax_t bytes = 0;
    for (auto _ : state) {
        const double start_up = ffmpeg_cpu_ms(one_picture);
        const double ms = ffmpeg_cpu_ms(args);
        if (ms < 0 || start_up < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        runs_ms.push_back(ms - start_up);
        bytes = fs::file_size("out.h264");
    }
    const double ffmpeg_ms = median(runs_ms) / (double(kPictures - 1) / kFps);
    state.counters["cpu_ms_per_encoded_s"] = ffmpeg_ms;
    state.counters["kbit_per_s"] = double(bytes) * 8 / 1000 / kSeconds;
    if (mosaro_ms_per_second > 0) state.counters["mosaro_over_ffmpeg"] = mosaro_ms_per_second / ffmpeg_ms;
    std::string line;
    for (const auto& a : args) line += a + " ";
    printf("\nffmpeg: the same %d pictures from a raw file (%d distinct, read %d times) -> libx264 -> out.h264; its "
           "CPU time less that of the same command with -frames:v 1: %s\n",
           kPictures, kDistinct, kSeconds, line.c_str());
}

BENCHMARK(BM_MosaroVpssVencStreamThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegLibx264SameSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
