// What ffprobe, ffmpeg and libavcodec make of the encoder's files.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample_comm_venc_support.h"

namespace venc_test {

// One picture as ffprobe reports it.
struct ProbedFrame {
    std::string pict_type;
    int width = 0, height = 0;
};

// "key=value|key=value" lines of ffprobe's compact output, one map a line.
inline std::vector<std::map<std::string, std::string>> compact_lines(const std::string& out) {
    std::vector<std::map<std::string, std::string>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream l(line);
        std::string kv;
        while (std::getline(l, kv, '|')) {
            const auto eq = kv.find('=');
            if (eq != std::string::npos) fields[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        if (!fields.empty()) lines.push_back(fields);
    }
    return lines;
}

// The decoded pictures of a raw stream file in `format` (h264, hevc, mjpeg, image2...).
inline std::vector<ProbedFrame> probe_frames(const std::string& path, const std::string& format) {
    std::vector<ProbedFrame> frames;
    for (auto& f : compact_lines(command_output("ffprobe -v error -f " + format +
                                                " -show_entries frame=pict_type,width,height -of compact=p=0 '" +
                                                path + "' 2>/dev/null")))
        frames.push_back({f["pict_type"], std::atoi(f["width"].c_str()), std::atoi(f["height"].c_str())});
    return frames;
}

// The profile name ffprobe gives the stream of a raw file.
inline std::string probe_profile(const std::string& path, const std::string& format) {
    const auto lines = compact_lines(command_output("ffprobe -v error -f " + format +
                                                    " -show_entries stream=profile -of compact=p=0 '" + path +
                                                    "' 2>/dev/null"));
    return lines.empty() ? "" : lines[0].count("profile") ? lines[0].at("profile") : "";
}

// What ffmpeg reports as errors while decoding a whole file; empty when clean.
inline std::string decode_errors(const std::string& path, const std::string& format) {
    return command_output("ffmpeg -nostdin -v error -f " + format + " -i '" + path + "' -f null - 2>&1");
}

// The mean colour (R, G, B) of the centre of a picture file, decoded by ffmpeg.
struct Rgb {
    double r = -1, g = -1, b = -1;
};
inline Rgb centre_colour(const std::string& path) {
    const std::string raw = command_output("ffmpeg -nostdin -v error -i '" + path +
                                           "' -vf crop=iw/2:ih/2,scale=8:8 -pix_fmt rgb24 -f rawvideo - 2>/dev/null");
    Rgb c;
    if (raw.size() != 8 * 8 * 3) return c;
    c = {0, 0, 0};
    for (size_t i = 0; i < raw.size(); i += 3) {
        c.r += static_cast<uint8_t>(raw[i]);
        c.g += static_cast<uint8_t>(raw[i + 1]);
        c.b += static_cast<uint8_t>(raw[i + 2]);
    }
    c.r /= 64, c.g /= 64, c.b /= 64;
    return c;
}

// A raw ProRes file is frames back to back, each led by its 32-bit big-endian
// size; the pictures libavcodec decodes from it (width, height of each).
inline std::vector<std::pair<int, int>> decode_prores(const Bytes& file) {
    std::vector<std::pair<int, int>> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PRORES);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx || avcodec_open2(ctx, codec, nullptr) != 0) return pictures;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (size_t at = 0; at + 8 <= file.size();) {
        const size_t size = (size_t(file[at]) << 24) | (size_t(file[at + 1]) << 16) | (size_t(file[at + 2]) << 8) |
                            file[at + 3];
        if (size < 8 || at + size > file.size() || std::string(file.begin() + at + 4, file.begin() + at + 8) != "icpf")
            break;
        av_new_packet(pkt, static_cast<int>(size));
        std::copy(file.begin() + at, file.begin() + at + size, pkt->data);
        if (avcodec_send_packet(ctx, pkt) == 0)
            while (avcodec_receive_frame(ctx, frame) == 0) pictures.push_back({frame->width, frame->height});
        av_packet_unref(pkt);
        at += size;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return pictures;
}

}  // namespace venc_test
