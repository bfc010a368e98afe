// Receiving nine H.264 RTSP streams (640x360, moving, 1.5 Mbit/s each, RTP
// over UDP from the test server), in a steady window after a warm-up:
//
// - the intake: one RTSP client per stream on one event loop, each NAL unit
//   written with its start code into the stream's ring (this process);
// - ffmpeg: one process with the nine streams as inputs (-rtsp_transport
//   udp, 4 MiB socket buffers and 1024-packet input queues, so that it keeps
//   every packet), every stream copied to the null muxer (-c copy).
//
// Both receive the same streams for the same window; start-up (connecting,
// ffmpeg's probing) is left out on both sides. Measure: CPU milliseconds in
// the window. Target: the intake needs at most half of ffmpeg's CPU time.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu_time.h"
#include "support/intake_harness.h"
#include "support/test_rtsp_server_process.h"

namespace {

constexpr int kStreams = 9;
constexpr int kWarmupMs = 2000;
constexpr int kSeconds = 5;

std::vector<std::string> serverOptions() {
    return {"--streams", std::to_string(kStreams), "--width", "640", "--height", "360", "--bitrate", "1500",
            "--pattern", "ball"};
}

// CPU milliseconds of this process while the intake receives for kSeconds,
// after a warm-up; `bytes` written into the rings in that window.
double intakeCpuMs(const std::vector<std::string>& urls, uint64_t& bytes) {
    IntakeHarness h;
    h.setSlots(urls);
    h.open();
    h.runFor(kWarmupMs);
    uint64_t before_bytes = 0;
    for (int k = 0; k < kStreams; ++k) before_bytes += h.msg()->writerindex[k];
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    h.runFor(kSeconds * 1000);
    getrusage(RUSAGE_SELF, &after);
    bytes = 0;
    for (int k = 0; k < kStreams; ++k) bytes += h.msg()->writerindex[k];
    bytes -= before_bytes;
    return cpu_ms(after) - cpu_ms(before);
}

// User + system CPU milliseconds a running process has used so far.
double processCpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i == 14 || i == 15) ticks += std::stod(f);  // utime, stime
    return ticks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// Reads ffmpeg's progress reports: true once it has written output.
bool waitForOutput(FILE* progress) {
    char line[256];
    while (std::fgets(line, sizeof line, progress)) {
        long long frames = 0;
        if (std::sscanf(line, "frame=%lld", &frames) == 1 && frames > 0) return true;
    }
    return false;
}

// CPU milliseconds of one ffmpeg process receiving the nine streams, over
// kSeconds once it has been writing output for the warm-up.
double ffmpegCpuMs(const std::vector<std::string>& urls) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-nostats", "-progress", "pipe:1"};
    for (const std::string& url : urls) {
        // Queues and socket buffers (4 MiB, as the intake's) that keep every packet.
        for (const char* a : {"-thread_queue_size", "1024", "-buffer_size", "4194304", "-rtsp_transport", "udp", "-i"})
            args.push_back(a);
        args.push_back(url);
    }
    for (size_t i = 0; i < urls.size(); ++i) {
        args.push_back("-map");
        args.push_back(std::to_string(i) + ":v");
    }
    for (const char* a : {"-c", "copy", "-f", "null", "-"}) args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    const bool spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (!spawned) {
        close(out[0]);
        return -1;
    }
    FILE* progress = fdopen(out[0], "r");
    double used = -1;
    if (waitForOutput(progress)) {
        // Keep reading its reports so that it never blocks on them.
        std::thread drain([progress] {
            char line[256];
            while (std::fgets(line, sizeof line, progress)) {
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(kWarmupMs));
        const double before = processCpuMs(pid);
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        used = processCpuMs(pid) - before;
        kill(pid, SIGINT);
        drain.join();
    } else {
        kill(pid, SIGKILL);
    }
    fclose(progress);
    int status = 0;
    waitpid(pid, &status, 0);
    return used;
}

void BM_IntakeVersusOneFfmpegNineStreams(benchmark::State& state) {
    state.SetLabel("nine 640x360 RTSP/UDP streams, 5 s steady window after 2 s warm-up; intake: one event loop into the rings; ffmpeg: one process, 4 MiB socket buffers, -c copy to null");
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
BENCHMARK(BM_IntakeVersusOneFfmpegNineStreams)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
