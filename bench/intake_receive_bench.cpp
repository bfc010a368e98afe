// The intake's CPU time receiving nine H.264 streams from the test server,
// against ffmpeg receiving the same nine streams (-rtsp_transport udp -c copy
// -f null). Target: the intake needs at most half of ffmpeg's CPU time.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/intake_harness.h"
#include "support/test_rtsp_server_process.h"

namespace {

constexpr int kStreams = 9;
constexpr int kSeconds = 4;

double cpu_ms(const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

std::vector<std::string> serverOptions() {
    return {"--streams", std::to_string(kStreams), "--width", "640", "--height", "360", "--bitrate", "1500",
            "--pattern", "ball"};
}

// CPU milliseconds of this process while the intake receives for kSeconds.
double intakeCpuMs(const std::vector<std::string>& urls, uint64_t& bytes) {
    IntakeHarness h;
    h.setSlots(urls);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    h.open();
    h.runFor(kSeconds * 1000);
    getrusage(RUSAGE_SELF, &after);
    bytes = 0;
    for (int k = 0; k < kStreams; ++k) bytes += h.msg()->writerindex[k];
    return cpu_ms(after) - cpu_ms(before);
}

// CPU milliseconds of nine ffmpeg processes receiving for kSeconds each.
double ffmpegCpuMs(const std::vector<std::string>& urls) {
    std::vector<pid_t> pids;
    for (const std::string& url : urls) {
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-rtsp_transport", "udp", "-i",
                                         url, "-t", std::to_string(kSeconds), "-c", "copy", "-f", "null", "-"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0) pids.push_back(pid);
    }
    double total = 0;
    for (pid_t pid : pids) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        total += cpu_ms(usage);
    }
    return pids.size() == urls.size() ? total : -1;
}

void BM_IntakeVersusFfmpegNineStreams(benchmark::State& state) {
    TestRtspServerProcess server(serverOptions());
    for (auto _ : state) {
        uint64_t bytes = 0;
        const double intake = intakeCpuMs(server.urls(), bytes);
        const double ffmpeg = ffmpegCpuMs(server.urls());
        if (bytes == 0 || ffmpeg <= 0) {
            state.SkipWithError("no data received");
            return;
        }
        state.SetIterationTime(kSeconds);
        state.counters["intake_cpu_ms"] = intake;
        state.counters["ffmpeg_cpu_ms"] = ffmpeg;
        state.counters["ratio"] = intake / ffmpeg;
        state.counters["intake_bytes"] = static_cast<double>(bytes);
    }
}
BENCHMARK(BM_IntakeVersusFfmpegNineStreams)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
