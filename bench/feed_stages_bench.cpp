// From the camera's packet to the decoder, stage by stage: nine cameras send
// RTP over loopback (an in-process sender, 30 pictures a second, each picture
// sent in one burst with the marker bit on its last packet, the cameras a
// ninth of a picture interval apart; each NAL unit in packets of its own, or
// small ones together in aggregation packets); the stream intake writes their NAL
// units into the rings, and the nine stream-sending threads cut them into
// access units and hand them to the host model's decoder channels.
//
// A watcher thread spins on the rings' indexes and notes, for every picture,
// when its last byte was written (the write index passed it) and when it was
// handed to the decoder (the read index passed it). Stages, per picture:
// - packet to ring: from the send of its last packet to its last byte in the ring;
// - ring to decoder: from then until the sending thread consumed it (the wait,
//   the cut and the send into the decoder);
// - cut: one cut of the bytes the thread scans for it (the picture and the
//   next picture's first NAL unit), timed apart on the same bytes.
// Also the CPU of the intake's thread and of the nine sending threads.
//
//   feed_stages_bench [pictures [cameras]]
//
// The switcher's console and the RTSP client's messages go to /dev/null; the
// report to standard error.
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mpi_test.h"
#include "sample_comm_vdec_support.h"
#include "support/h264_rtp_packets.h"
#include "support/intake_harness.h"
#include "support/scripted_rtsp_server.h"
#include "vdec_unit_cut.h"

namespace {

using namespace vdec_test;
using Clock = std::chrono::steady_clock;

int kStreams = 9;  // cameras, from the command line
constexpr int kWidth = 1280, kHeight = 720;
constexpr auto kPictureInterval = std::chrono::microseconds(33333);
constexpr int kWarmupPictures = 15;

struct ClipKind {
    const char* name;
    std::string source;
    std::string codec;
    bool aggregated = false;  // small NAL units share STAP-A packets
};

const ClipKind kKinds[] = {
    {"moving, 4 slices", "testsrc2=size=1280x720:rate=30",
     "-c:v libx264 -preset ultrafast -bf 0 -g 30 -b:v 3M -x264-params slices=4:scenecut=0"},
    {"moving, 1 slice", "testsrc2=size=1280x720:rate=30",
     "-c:v libx264 -preset ultrafast -bf 0 -g 30 -b:v 3M -x264-params slices=1:scenecut=0"},
    {"still, 4 slices", "testsrc=size=1280x720:rate=30",
     "-c:v libx264 -preset ultrafast -bf 0 -g 30 -crf 32 -x264-params slices=4:scenecut=0"},
    {"still, 4 slices, aggregated", "testsrc=size=1280x720:rate=30",
     "-c:v libx264 -preset ultrafast -bf 0 -g 30 -crf 32 -x264-params slices=4:scenecut=0", true},
};

// The pictures of a clip: the NAL units of each access unit.
std::vector<std::vector<Bytes>> pictures_of(const ClipKind& kind, int count) {
    return access_units(split_nal_units(encode_clip(kind.source, count, kind.codec, "h264")));
}

// CPU seconds of this process's threads named `name`.
double threads_cpu_seconds(const char* name) {
    double ticks = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (stat.substr(open + 1, close - open - 1) != name) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string f;
        for (int i = 3; i <= 15 && fields >> f; ++i)
            if (i == 14 || i == 15) ticks += std::stod(f);  // utime, stime
    }
    closedir(dir);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class Discard : public mpi_test::Sink {
public:
    void receive(const MPP_CHN_S&, const mpi_test::PictureRef&) override {}
};

// When each picture of each stream passed each stage (zero: never).
struct Times {
    std::vector<std::vector<Clock::time_point>> sent, written, consumed;
    explicit Times(size_t pictures)
        : sent(kStreams, std::vector<Clock::time_point>(pictures)), written(sent), consumed(sent) {}
};

// Spins on the rings' indexes until `stop`: a picture is written once the
// write index has passed its last byte and consumed once the read index has.
// The indexes are read without the lock, as plain words.
void watch(message_info* msg, const std::vector<uint32_t>& ends, Times& t, const std::atomic<bool>& stop) {
    std::vector<size_t> next_written(static_cast<size_t>(kStreams)), next_consumed(static_cast<size_t>(kStreams));
    while (!stop.load(std::memory_order_relaxed)) {
        const Clock::time_point now = Clock::now();
        for (int k = 0; k < kStreams; ++k) {
            const uint32_t w = std::atomic_ref<uint32_t>(msg->writerindex[k]).load(std::memory_order_relaxed);
            const uint32_t r = std::atomic_ref<uint32_t>(msg->readerindex[k]).load(std::memory_order_relaxed);
            size_t& nw = next_written[size_t(k)];
            size_t& nc = next_consumed[size_t(k)];
            while (nw < ends.size() && w >= ends[nw]) t.written[size_t(k)][nw++] = now;
            while (nc < ends.size() && r >= ends[nc]) t.consumed[size_t(k)][nc++] = now;
        }
    }
}

// The cameras: picture i of stream s leaves at start + i intervals + s ninths of one.
void send_pictures(const ClipKind& kind, const std::vector<std::vector<Bytes>>& pictures,
                   const std::vector<unsigned>& ports, Times& t) {
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<uint16_t> seq(kStreams, 1);
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(100);
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (int s = 0; s < kStreams; ++s) {
            std::this_thread::sleep_until(start + kPictureInterval * i + kPictureInterval * s / kStreams);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(static_cast<uint16_t>(ports[size_t(s)]));
            const uint32_t timestamp = uint32_t(3000 * i);
            const std::vector<Bytes> packets = kind.aggregated
                                                   ? rtp_aggregated_access_unit(pictures[i], seq[size_t(s)], timestamp)
                                                   : rtp_access_unit(pictures[i], seq[size_t(s)], timestamp);
            for (const Bytes& p : packets) {
                sendto(udp, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            t.sent[size_t(s)][i] = Clock::now();
        }
    }
    close(udp);
}

struct Percentiles {
    double p50 = 0, p90 = 0, max = 0;
    size_t count = 0;
};

Percentiles percentiles(std::vector<double> v) {
    Percentiles p;
    p.count = v.size();
    if (v.empty()) return p;
    std::sort(v.begin(), v.end());
    p.p50 = v[v.size() / 2];
    p.p90 = v[v.size() * 9 / 10];
    p.max = v.back();
    return p;
}

// One cut of what the thread scans for picture i: the picture and the next
// picture's first NAL unit, in ring form.
double cut_microseconds(const std::vector<std::vector<Bytes>>& pictures, size_t i) {
    Bytes ring;
    auto append = [&ring](const Bytes& nal) {
        ring.insert(ring.end(), {0, 0, 0, 1});
        ring.insert(ring.end(), nal.begin(), nal.end());
    };
    for (const Bytes& nal : pictures[i]) append(nal);
    if (i + 1 < pictures.size()) append(pictures[i + 1][0]);
    VDEC_UNIT_CUT_S cut;
    constexpr int kRounds = 200;
    const Clock::time_point start = Clock::now();
    for (int n = 0; n < kRounds; ++n) VDEC_CutUnit(PT_H264, 1, ring.data(), HI_S32(ring.size()), &cut);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRounds;
}

// The report's stream: the switcher's console (standard output) and the RTSP
// client's messages (standard error) go to /dev/null.
FILE* g_report = stderr;

template <typename... Args>
void report(const char* format, Args... args) {
    std::fprintf(g_report, format, args...);
    std::fflush(g_report);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void run(const ClipKind& kind, int count) {
    const std::vector<std::vector<Bytes>> pictures = pictures_of(kind, count);
    if (pictures.size() != size_t(count)) {
        report("%s: the encoder gave %zu pictures, not %d\n", kind.name, pictures.size(), count);
        return;
    }
    std::vector<uint32_t> ends;  // ring index after each picture's last byte
    uint32_t at = 0;
    for (const auto& picture : pictures) {
        for (const Bytes& nal : picture) at += 4 + uint32_t(nal.size());
        ends.push_back(at);
    }

    mpi_test::reset_platform();
    start_platform({});
    std::vector<SAMPLE_VDEC_ATTR_S> attrs(kStreams, h264_channel(kWidth, kHeight));
    bool started = SAMPLE_COMM_VDEC_InitVBPool(kStreams, attrs.data()) == HI_SUCCESS &&
                   SAMPLE_COMM_VDEC_Start(kStreams, attrs.data()) == HI_SUCCESS;
    Discard discard;  // decoded pictures go to VPSS groups 1-9, which drop them
    mpi_test::StandIn stand_in(HI_ID_VPSS, discard);
    for (int k = 0; k < kStreams && started; ++k) {
        const MPP_CHN_S source = {HI_ID_VDEC, 0, k}, sink = {HI_ID_VPSS, k + 1, 0};
        started = HI_MPI_SYS_Bind(&source, &sink) == HI_SUCCESS;
    }
    if (!started) {
        report("%s: the decoder channels did not start\n", kind.name);
        return;
    }

    std::mutex lock;
    std::vector<unsigned> ports(kStreams);
    int played = 0;
    ScriptedRtspServer server(
        [](const ScriptedRequest& r) -> ScriptedReply {
            if (r.method == "DESCRIBE") {
                return {ScriptedRtspServer::reply(r.cseq, "200 OK", "Content-Type: application/sdp\r\n",
                                                  sdp(true, "packetization-mode=1"))};
            }
            return goodReply(r);
        },
        [&](const ScriptedRequest& play, unsigned port) {  // the URL's /sN names the slot
            const size_t at = play.uri.rfind("/s");
            const int stream = at == std::string::npos ? 0 : std::atoi(play.uri.c_str() + at + 2);
            std::lock_guard<std::mutex> l(lock);
            if (stream >= 1 && stream <= kStreams) ports[size_t(stream - 1)] = port;
            ++played;
        });
    IntakeHarness intake;
    std::vector<std::string> urls;
    for (int s = 0; s < kStreams; ++s) urls.push_back(server.url("/s" + std::to_string(s + 1)));
    intake.setSlots(urls);
    std::vector<VDEC_THREAD_PARAM_S> params;
    for (int k = 0; k < kStreams; ++k) params.push_back(thread_record(k, intake.msg(), kWidth, kHeight));
    pthread_t threads[VDEC_MAX_THREAD_NUM] = {};

    report("%s: %d pictures of %dx%d, %.0f bytes a picture on average, %d streams\n", kind.name, count, kWidth,
           kHeight, double(at) / count, kStreams);
    intake.open();
    SAMPLE_COMM_VDEC_StartSendStream(kStreams, params.data(), threads);
    intake.runFor(10000, [&] {
        std::lock_guard<std::mutex> l(lock);
        return played == kStreams;
    });
    {
        std::lock_guard<std::mutex> l(lock);
        if (played != kStreams) {
            report("%s: only %d of %d streams played\n", kind.name, played, kStreams);
            return;
        }
    }
    Times t(pictures.size());
    std::atomic<bool> stop{false}, sent{false};
    std::thread watcher([&] { watch(intake.msg(), ends, t, stop); });
    const double intake_cpu_before = thread_cpu_seconds();
    const double threads_cpu_before = threads_cpu_seconds("VideoSendStream");
    const Clock::time_point begin = Clock::now();
    std::thread sender([&] {
        send_pictures(kind, pictures, ports, t);
        sent = true;
    });
    intake.runFor(count * 34 + 10000, [&] { return sent.load(); });
    intake.runFor(1000);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const double intake_cpu = thread_cpu_seconds() - intake_cpu_before;
    const double threads_cpu = threads_cpu_seconds("VideoSendStream") - threads_cpu_before;
    sender.join();
    stop = true;
    watcher.join();
    SAMPLE_COMM_VDEC_StopSendStream(kStreams, params.data(), threads);
    SAMPLE_COMM_VDEC_Stop(kStreams);
    SAMPLE_COMM_VDEC_ExitVBPool();
    mpi_test::reset_platform();

    std::vector<double> to_ring, to_decoder;
    size_t reached = 0, counted = 0;
    for (int k = 0; k < kStreams; ++k) {
        for (size_t i = kWarmupPictures; i < pictures.size(); ++i) {
            ++counted;
            const Clock::time_point w = t.written[k][i], c = t.consumed[k][i];
            if (c != Clock::time_point{}) ++reached;
            if (w == Clock::time_point{}) continue;
            to_ring.push_back(ms(w - t.sent[k][i]));
            if (c != Clock::time_point{}) to_decoder.push_back(ms(c - w));
        }
    }
    std::vector<double> cuts;
    for (size_t i = 0; i < pictures.size(); ++i) cuts.push_back(cut_microseconds(pictures, i));
    const Percentiles a = percentiles(to_ring), b = percentiles(to_decoder), c = percentiles(cuts);
    report("  packet to ring:   p50 %7.2f ms  p90 %7.2f ms  max %7.2f ms\n", a.p50, a.p90, a.max);
    report("  ring to decoder:  p50 %7.2f ms  p90 %7.2f ms  max %7.2f ms\n", b.p50, b.p90, b.max);
    report("  cut:              p50 %7.2f us  p90 %7.2f us  max %7.2f us\n", c.p50, c.p90, c.max);
    report("  pictures handed to the decoder within the run: %zu of %zu\n", reached, counted);
    report("  CPU: intake thread %.3f cores, the sending threads %.3f cores (%.1f s)\n\n", intake_cpu / seconds,
                threads_cpu / seconds, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 240;
    if (argc > 2) kStreams = std::clamp(std::atoi(argv[2]), 1, RING_COUNT);
    g_report = fdopen(dup(STDERR_FILENO), "w");
    if (g_report == nullptr || !std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 1;
    report("feed_stages_bench: %d in-process cameras over loopback RTP into the intake, the rings, the "
           "sending threads and the host decoders; first %d pictures of each stream left out\n\n",
           kStreams, kWarmupPictures);
    for (const ClipKind& kind : kKinds) run(kind, count);
    return 0;
}
