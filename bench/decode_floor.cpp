// The floor under any switcher: decoding N H.264 streams and nothing else.
//
//   decode_floor CLIP [--streams 9] [--fps 30] [--warmup 5] [--seconds 30]
//
// The clip (an Annex B byte stream, as the test server serves it) is cut
// into access units before anything is measured. Then N threads each decode
// the clip in a loop with their own libavcodec H.264 decoder on one thread,
// one picture every 1/fps seconds (thread i at i/N of a period, the phases
// the test server's --even-phases gives its streams, as independent cameras
// have), and drop the pictures. After the warm-up,
// the process's CPU time over the measuring window is taken.
//
// Prints: "cores=C pictures=P ms_per_picture=M seconds=S".
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cpu_time.h"

namespace {

using Clock = std::chrono::steady_clock;
using AccessUnit = std::vector<uint8_t>;

std::vector<AccessUnit> cut_access_units(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const size_t size = data.size() - AV_INPUT_BUFFER_PADDING_SIZE;
    std::vector<AccessUnit> units;
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    size_t pos = 0;
    for (;;) {
        uint8_t* out = nullptr;
        int out_size = 0;
        const bool flushing = pos >= size;
        const int used = av_parser_parse2(parser, ctx, &out, &out_size, flushing ? nullptr : data.data() + pos,
                                          int(size - pos), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        pos += size_t(used);
        if (out_size > 0) units.emplace_back(out, out + out_size);
        if (flushing) break;
    }
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return units;
}

struct Shared {
    const std::vector<AccessUnit>* units;
    Clock::time_point start;
    Clock::time_point end;
    Clock::duration period;
    std::atomic<uint64_t> pictures{0};
};

// Decodes the clip in a loop, one unit a period from `offset` on, until the end.
void decode_stream(Shared& s, Clock::duration offset) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) != 0) std::exit(1);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> buffer;
    for (uint64_t k = 0;; ++k) {
        const Clock::time_point due = s.start + offset + s.period * int64_t(k);
        if (due >= s.end) break;
        std::this_thread::sleep_until(due);
        const AccessUnit& unit = (*s.units)[k % s.units->size()];
        buffer.assign(unit.begin(), unit.end());
        buffer.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = buffer.data();
        packet->size = int(unit.size());
        if (avcodec_send_packet(ctx, packet) == 0)
            while (avcodec_receive_frame(ctx, frame) == 0) {
                s.pictures.fetch_add(1, std::memory_order_relaxed);
                av_frame_unref(frame);
            }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: decode_floor CLIP [--streams N] [--fps F] [--warmup S] [--seconds S]\n");
        return 2;
    }
    int streams = 9;
    double fps = 30, warmup = 5, seconds = 30;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        const double v = std::atof(argv[i + 1]);
        if (opt == "--streams") streams = int(v);
        else if (opt == "--fps") fps = v;
        else if (opt == "--warmup") warmup = v;
        else if (opt == "--seconds") seconds = v;
    }
    const std::vector<AccessUnit> units = cut_access_units(argv[1]);
    if (units.empty() || streams < 1 || fps <= 0 || seconds <= 0) {
        std::fprintf(stderr, "decode_floor: no pictures in %s\n", argv[1]);
        return 1;
    }
    Shared s;
    s.units = &units;
    s.period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    s.start = Clock::now() + std::chrono::milliseconds(100);
    const Clock::time_point measured = s.start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmup));
    s.end = measured + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < streams; ++i) threads.emplace_back(decode_stream, std::ref(s), s.period * i / streams);
    std::this_thread::sleep_until(measured);
    const double cpu0 = process_cpu_ms();
    const uint64_t pictures0 = s.pictures.load();
    std::this_thread::sleep_until(s.end);
    const double cpu1 = process_cpu_ms();
    const uint64_t pictures = s.pictures.load() - pictures0;
    for (std::thread& t : threads) t.join();
    std::printf("cores=%.3f pictures=%llu ms_per_picture=%.3f seconds=%.1f\n", (cpu1 - cpu0) / 1e3 / seconds,
                static_cast<unsigned long long>(pictures), pictures ? (cpu1 - cpu0) / double(pictures) : 0.0, seconds);
    return 0;
}
