// Digests of decoded pictures, to compare pictures picture for picture: the
// host model's decoder output against libavcodec's own decoding of a clip.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "mpi_test.h"

namespace picture_digest {

// One step of the digest: every bit of `v` reaches every bit of the result.
inline uint64_t digest_step(uint64_t h, uint64_t v) {
    h = (h ^ v) * 1099511628211ull;
    return h ^ (h >> 32);
}

// A digest of the visible samples of three 4:2:0 planes, row by row, eight
// samples at a time (a sanitized build checks each read, not each sample).
inline uint64_t digest(uint32_t width, uint32_t height, const uint8_t* const plane[3], const uint32_t stride[3]) {
    uint64_t h = 1469598103934665603ull;
    for (int p = 0; p < 3; ++p) {
        const uint32_t w = p == 0 ? width : (width + 1) / 2, rows = p == 0 ? height : (height + 1) / 2;
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* row = plane[p] + size_t(y) * stride[p];
            uint32_t x = 0;
            for (; x + 8 <= w; x += 8) {
                uint64_t eight;
                std::memcpy(&eight, row + x, sizeof eight);
                h = digest_step(h, eight);
            }
            for (; x < w; ++x) h = digest_step(h, row[x]);
        }
    }
    return h;
}

inline uint64_t digest(const mpi_test::Picture& p) { return digest(p.width, p.height, p.plane, p.stride); }

// libavcodec's decoding of an Annex B clip, picture by picture.
inline std::vector<uint64_t> reference_digests(const std::vector<uint8_t>& clip) {
    std::vector<uint64_t> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        std::vector<uint8_t> input(clip);
        input.resize(clip.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        const auto take = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const uint8_t* const plane[3] = {frame->data[0], frame->data[1], frame->data[2]};
                const uint32_t stride[3] = {uint32_t(frame->linesize[0]), uint32_t(frame->linesize[1]),
                                            uint32_t(frame->linesize[2])};
                out.push_back(digest(uint32_t(frame->width), uint32_t(frame->height), plane, stride));
                av_frame_unref(frame);
            }
        };
        size_t pos = 0;
        for (bool flushing = false; !flushing;) {
            const int remaining = int(clip.size() - pos);
            flushing = remaining == 0;
            const int used = av_parser_parse2(parser, ctx, &packet->data, &packet->size,
                                              flushing ? nullptr : input.data() + pos, remaining, AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            pos += size_t(used);
            if (packet->size > 0 && avcodec_send_packet(ctx, packet) == 0) take();
        }
        avcodec_send_packet(ctx, nullptr);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return out;
}

// Takes the digest of every picture handed to it (standing in for a unit
// downstream of the decoder).
class DigestSink : public mpi_test::Sink {
public:
    void receive(const MPP_CHN_S&, const mpi_test::PictureRef& picture) override {
        const uint64_t d = digest(*picture);
        std::lock_guard<std::mutex> l(lock_);
        digests_.push_back(d);
    }
    std::vector<uint64_t> digests() {
        std::lock_guard<std::mutex> l(lock_);
        return digests_;
    }
    size_t count() {
        std::lock_guard<std::mutex> l(lock_);
        return digests_.size();
    }

private:
    std::mutex lock_;
    std::vector<uint64_t> digests_;
};

}  // namespace picture_digest
