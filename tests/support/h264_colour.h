// Decodes an H.264 Annex B byte stream with libavcodec and measures the mean
// colour of the centre of its last picture.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstdlib>
#include <vector>

// Splits an H.264 stream into pictures with a parser, decodes them and averages the middle half of
// each in both directions. Each decoded picture replaces the averages of the one before, so the
// last one stands at the end, while the frame count runs on. The RGB conversion gives expected
// values on the same scale.
struct MeanColour {
    int frames = 0;
    double y = 0, u = 0, v = 0;
};

inline MeanColour decodeMeanColour(const uint8_t* data, size_t len) {
    MeanColour result;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) != 0) return result;
    std::vector<uint8_t> input(data, data + len);
    input.resize(len + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++result.frames;
            const int w = frame->width, h = frame->height;
            double sy = 0, su = 0, sv = 0;
            int n = 0;
            // Steps of two visit one luma sample per 4:2:0 chroma sample, so all three sums share
            // n. For 640x480 that is 120 rows by 160 columns, 19200 samples.
            for (int row = h / 4; row < h * 3 / 4; row += 2) {
                for (int col = w / 4; col < w * 3 / 4; col += 2) {
                    sy += frame->data[0][row * frame->linesize[0] + col];
                    su += frame->data[1][(row / 2) * frame->linesize[1] + col / 2];
                    sv += frame->data[2][(row / 2) * frame->linesize[2] + col / 2];
                    ++n;
                }
            }
            // A picture too small to have a middle half still counts but leaves the earlier colour
            // in place.
            if (n > 0) result = MeanColour{result.frames, sy / n, su / n, sv / n};
        }
    };
    size_t pos = 0;
    bool flushing = false;
    // The pass with nothing remaining hands the parser a null buffer, which releases the last
    // picture, and then ends the loop; empty input goes straight to it.
    while (!flushing) {
        const int remaining = static_cast<int>(len - pos);
        flushing = remaining == 0;
        const int used = av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, flushing ? nullptr : input.data() + pos,
                                          remaining, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        pos += static_cast<size_t>(used);
        if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) == 0) drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return result;
}

// The limited-range BT.601 values of an RGB colour, as x264 receives them.
inline void rgbToYuv601(int r, int g, int b, double& y, double& u, double& v) {
    // Pure red (255, 0, 0) gives 81.481, 90.203 and 240; for greys the chroma weights cancel and
    // leave 128. Results stay unrounded.
    y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
    u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
    v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
}
