// Summarises one window of a glass-to-glass run: the output probe's readings
// (mosaro_y4m_probe) against the test server's payloader log.
//
//   mosaro_latency_report --probe FILE --column K --stamps FILE --stream S --warmup SECONDS --seconds SECONDS
//
// --column is the probe's check (from 0) that read the window's number;
// the span counted starts --warmup seconds after the first frame read. Prints
// one line of key=value pairs (latencies in milliseconds).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "latency_stats.h"
#include "picture_number.h"

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: mosaro_latency_report --probe FILE --column K --stamps FILE --stream S --warmup SECONDS "
                 "--seconds SECONDS\n");
    std::exit(2);
}

std::vector<ShownFrame> read_probe(const std::string& path, int column) {
    std::vector<ShownFrame> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ShownFrame f{};
        int changed = 0;
        fields >> f.read_ns >> changed;
        for (int k = 0; k <= column; ++k) fields >> f.number;
        if (fields) frames.push_back(f);
    }
    return frames;
}

std::vector<PayloaderStamp> read_stamps(const std::string& path, int stream) {
    std::vector<PayloaderStamp> stamps;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {  // stream, number, time, size
        std::istringstream fields(line);
        int s = 0;
        PayloaderStamp p{};
        if (fields >> s >> p.number >> p.ns && s == stream) stamps.push_back(p);
    }
    return stamps;
}

}  // namespace

int main(int argc, char** argv) {
    std::string probe, stamps;
    int column = -1, stream = -1;
    double warmup = -1, seconds = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], v = argv[i + 1];
        if (opt == "--probe") probe = v;
        else if (opt == "--stamps") stamps = v;
        else if (opt == "--column") column = std::atoi(v.c_str());
        else if (opt == "--stream") stream = std::atoi(v.c_str());
        else if (opt == "--warmup") warmup = std::atof(v.c_str());
        else if (opt == "--seconds") seconds = std::atof(v.c_str());
        else usage();
    }
    if (argc % 2 == 0 || probe.empty() || stamps.empty() || column < 0 || stream < 0 || warmup < 0 || seconds <= 0)
        usage();
    const std::vector<ShownFrame> frames = read_probe(probe, column);
    if (frames.empty()) {
        std::fprintf(stderr, "mosaro_latency_report: no frames in %s\n", probe.c_str());
        return 1;
    }
    const int64_t from = frames.front().read_ns + int64_t(warmup * 1e9);
    const LatencySummary s =
        summarise_latency(read_stamps(stamps, stream), frames, picture_number::kModulus, from, from + int64_t(seconds * 1e9));
    std::printf("frames=%zu unreadable=%zu unmatched=%zu new=%zu repeats=%zu regressions=%zu never_shown=%zu "
                "seconds=%.2f new_per_second=%.2f min_ms=%.1f median_ms=%.1f p90_ms=%.1f max_ms=%.1f\n",
                s.frames, s.unreadable, s.unmatched, s.new_pictures, s.repeats, s.regressions, s.never_shown, s.seconds,
                s.new_per_second, s.min_ms, s.median_ms, s.p90_ms, s.max_ms);
    return 0;
}
