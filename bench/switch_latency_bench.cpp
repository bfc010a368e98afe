// Switch latency: from a command record written to ./fifo to the first
// composed output frame that shows the new layout.
//
// The output runs as the switcher builds it (9+1 on a 1920x1080 HDMI output,
// ten VPSS groups, titles); every group receives a new picture of its own
// colour 30 times a second, as the decoders and the local input do; the
// command thread reads a real FIFO. Each iteration writes one record and
// waits for the frame. Target: at most two frame periods (66.7 ms); the
// median and the maximum are reported as counters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "command_gate.h"
#include "command_reader.h"
#include "do_switch.h"
#include "mpi_test.h"
#include "pipeline_build.h"
#include "mpi_test_vo.h"
#include "qv_osd.h"
#include "sample_comm_vo.h"
#include "sample_comm_vpss.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGroups = 10;
constexpr double kFramePeriodMs = 1000.0 / 30;

mpi_test::Yuv group_colour(int g) {
    static const uint8_t rgb[kGroups][3] = {{250, 250, 250}, {220, 30, 30},  {30, 200, 30},  {30, 30, 220},
                                            {230, 220, 40},  {40, 210, 220}, {210, 40, 210}, {120, 120, 120},
                                            {240, 140, 20},  {110, 40, 160}};
    return mpi_test::rgb_to_yuv(rgb[g][0], rgb[g][1], rgb[g][2]);
}

struct Step {
    const char* command;
    int code;
    std::vector<std::pair<int, std::pair<int, int>>> probes;  // group expected at a point
};

// Window centres of the layouts, and what each command puts there.
const std::vector<Step>& script() {
    static const std::vector<Step> steps = {
        {"page1", 140, {{1, {480, 270}}, {2, {480, 810}}, {3, {1440, 270}}, {4, {1440, 810}}}},
        {"page2", 141, {{5, {480, 270}}, {6, {480, 810}}, {7, {1440, 270}}, {8, {1440, 810}}}},
        {"page3", 142, {{6, {480, 270}}, {7, {480, 810}}, {8, {1440, 270}}, {9, {1440, 810}}}},
        {"home", 200, {{9, {768, 432}}, {0, {192, 972}}, {5, {1728, 756}}, {8, {1728, 108}}}},
    };
    return steps;
}

bool shows(const mpi_test::PictureRef& f, const Step& s) {
    if (!f) return false;
    for (const auto& [group, pt] : s.probes) {
        const auto got = f->at(uint32_t(pt.first), uint32_t(pt.second)), want = group_colour(group);
        if (std::abs(got.y - want.y) > 3 || std::abs(got.u - want.u) > 3 || std::abs(got.v - want.v) > 3)
            return false;
    }
    return true;
}

class Switcher {
public:
    Switcher() {
        char dir[] = "/tmp/mosaro-switch-XXXXXX";
        dir_ = mkdtemp(dir);
        fifo_ = dir_ + "/fifo";
        mkfifo(fifo_.c_str(), 0600);
        msg_ = new message_info;
        msg_->fifofd[0] = open(fifo_.c_str(), O_RDWR);
        writer_ = open(fifo_.c_str(), O_WRONLY);
        for (int k = 0; k < RING_COUNT; ++k) msg_->not_show[k] = -1;
        msg_->pos[0] = msg_->pos[1] = 0;

        mpi_test::start_system();
        std::fflush(stdout);
        quiet_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);  // the switcher's console lines are not measured
        close(null);
        SAMPLE_VO_CONFIG_S vo;
        SAMPLE_COMM_VO_GetDefConfig(&vo);
        vo.enVoMode = VO_MODE_9_1;
        SAMPLE_COMM_VO_StartVO(&vo);
        HI_S32 flags[4] = {1, 0, 0, 0};
        VPSS_GRP_ATTR_S grp;
        VPSS_CHN_ATTR_S chn[4] = {};
        fillVpssRecords(&grp, chn, {1920, 1080});
        for (int g = 0; g < kGroups; ++g) {
            SAMPLE_COMM_VPSS_Start(g, flags, &grp, chn);
            SAMPLE_COMM_VPSS_Bind_VO(g, 0, 0, g);
            QV_OSD_Init(g, g == 9 ? 10 : 9, 190 + g, 0);
        }
        feeder_ = std::thread([this] { feed(); });
        commandGateOpen();
        std::thread([this] { commandLoop(msg_, nullptr); }).detach();
    }

    ~Switcher() {
        stop_ = true;
        feeder_.join();
        std::fflush(stdout);
        dup2(quiet_, 1);
        close(quiet_);
        std::system(("rm -rf " + dir_).c_str());
    }

    // Writes the record and waits for the first frame showing its layout.
    double switch_ms(const Step& s) {
        unsigned char record[8];
        std::memset(record, 0x01, 7);
        record[7] = static_cast<unsigned char>(s.code);
        const auto t0 = Clock::now();
        if (write(writer_, record, sizeof record) != 8) return -1;
        while (!shows(mpi_test::vo_wait_frame(0, 2000), s)) {
            if (Clock::now() - t0 > std::chrono::seconds(5)) return -1;
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }

private:
    // New pictures for every group, 30 times a second.
    void feed() {
        std::vector<mpi_test::PictureRef> pictures;
        for (int g = 0; g < kGroups; ++g) pictures.push_back(mpi_test::make_solid_picture(320, 180, group_colour(g)));
        auto next = Clock::now();
        while (!stop_) {
            for (int g = 0; g < kGroups; ++g) mpi_test::inject_into({HI_ID_VPSS, g, 0}, pictures[g]);
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
        }
    }

    std::string dir_, fifo_;
    message_info* msg_;
    int writer_ = -1, quiet_ = -1;
    std::atomic<bool> stop_{false};
    std::thread feeder_;
};

void BM_SwitchLatency(benchmark::State& state) {
    Switcher switcher;
    std::vector<double> samples;
    size_t i = 0;
    for (auto _ : state) {
        const double ms = switcher.switch_ms(script()[i++ % script().size()]);
        if (ms < 0) {
            state.SkipWithError("the new layout never showed");
            break;
        }
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2], max = samples.back();
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = max;
    state.counters["median_frames"] = median / kFramePeriodMs;
    state.counters["max_frames"] = max / kFramePeriodMs;
}

BENCHMARK(BM_SwitchLatency)->UseManualTime()->Iterations(80)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
