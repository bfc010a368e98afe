// The picture-number bar code of the glass-to-glass benchmark: painted into
// moving pictures, coded with H.264 at a low quality, decoded, scaled into the
// windows of a 1920x1080 output, and read back.
#include "picture_number.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <optional>
#include <vector>

namespace {

// Two tests share these helpers. One sends each painted picture through the coder and the decoder,
// then through the scaler at three window sizes, and expects the exact number back. The other
// skips the coding and expects no number at all. Only luma reaches the reader; the chroma planes
// just give the coder something to carry.
constexpr int kW = 1280, kH = 720, kOutW = 1920, kOutH = 1080;

struct Yuv420 {
    int width, height;
    std::vector<uint8_t> y, u, v;
    // Members initialise in declaration order, so v can take its size from u. Width and height are
    // taken to be even, since the chroma sizes round down.
    Yuv420(int w, int h) : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()) {}
    // The Image points into this object's vectors, so it must not outlive them.
    picture_number::Image image() {
        return {{y.data(), u.data(), v.data()}, {width, width / 2, width / 2}, width, height};
    }
};

// Diagonal stripes with fine texture, moved `shift` pixels: a background that
// gives the coder work everywhere.
Yuv420 background(int shift) {
    Yuv420 p(kW, kH);
    // Stripes add 0 or 120 and texture 0 to 49 on a base of 40, so values stay within 40 to 209
    // and the cast never wraps. At row 0, column 24, shift 0: 120 + 18 + 40 = 178.
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col)
            p.y[size_t(row) * kW + col] = uint8_t(((col + row + shift) / 24 % 2) * 120 + ((col * 7 + row * 13) % 50) + 40);
    for (size_t i = 0; i < p.u.size(); ++i) {
        p.u[i] = uint8_t(90 + (i + size_t(shift)) % 80);
        p.v[i] = uint8_t(170 - (i % 60));
    }
    return p;
}

// Codes the pictures as one H.264 stream (a key picture, then P pictures, 4
// slices a picture, a constant low quality) and decodes it again.
std::vector<Yuv420> code_and_decode(std::vector<Yuv420>& pictures) {
    // Chosen by name because "preset" and "crf" below are this encoder's own options. Without it
    // the empty result stops the caller at its size check.
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    EXPECT_NE(encoder, nullptr);
    if (encoder == nullptr) return {};
    AVCodecContext* enc = avcodec_alloc_context3(encoder);
    enc->width = kW;
    enc->height = kH;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, 30};
    enc->gop_size = 30;
    enc->max_b_frames = 0;
    enc->slices = 4;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "crf", "38", 0);
    EXPECT_EQ(avcodec_open2(enc, encoder, &options), 0);
    av_dict_free(&options);
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* dec = avcodec_alloc_context3(decoder);
    EXPECT_EQ(avcodec_open2(dec, decoder, nullptr), 0);

    std::vector<Yuv420> decoded;
    AVFrame* in = av_frame_alloc();
    AVFrame* out = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Each row is copied on its own because linesize may be wider than the picture. The pixels
    // must be copied out, since the next receive reuses the frame.
    auto take_pictures = [&] {
        while (avcodec_receive_frame(dec, out) == 0) {
            Yuv420 p(out->width, out->height);
            for (int row = 0; row < p.height; ++row)
                std::memcpy(&p.y[size_t(row) * p.width], out->data[0] + row * out->linesize[0], size_t(p.width));
            for (int row = 0; row < p.height / 2; ++row) {
                std::memcpy(&p.u[size_t(row) * (p.width / 2)], out->data[1] + row * out->linesize[1], size_t(p.width / 2));
                std::memcpy(&p.v[size_t(row) * (p.width / 2)], out->data[2] + row * out->linesize[2], size_t(p.width / 2));
            }
            decoded.push_back(std::move(p));
        }
    };
    // Emptying the decoder after every packet keeps it ready to accept the next one.
    auto pass_packets = [&] {
        while (avcodec_receive_packet(enc, packet) == 0) {
            EXPECT_EQ(avcodec_send_packet(dec, packet), 0);
            av_packet_unref(packet);
            take_pictures();
        }
    };
    // The frame only borrows the vectors' memory and holds no reference-counted buffers, so the
    // encoder copies the pixels and av_frame_free leaves them alone.
    for (size_t i = 0; i < pictures.size(); ++i) {
        in->format = AV_PIX_FMT_YUV420P;
        in->width = kW;
        in->height = kH;
        in->pts = int64_t(i);
        in->data[0] = pictures[i].y.data();
        in->data[1] = pictures[i].u.data();
        in->data[2] = pictures[i].v.data();
        in->linesize[0] = kW;
        in->linesize[1] = in->linesize[2] = kW / 2;
        EXPECT_EQ(avcodec_send_frame(enc, in), 0);
        pass_packets();
    }
    // The encoder is drained first, because the decoder takes no more packets once its own flush
    // begins. Without both flushes, delayed pictures would be lost.
    avcodec_send_frame(enc, nullptr);
    pass_packets();
    avcodec_send_packet(dec, nullptr);
    take_pictures();
    av_packet_free(&packet);
    av_frame_free(&in);
    av_frame_free(&out);
    avcodec_free_context(&enc);
    avcodec_free_context(&dec);
    return decoded;
}

// The output's luma with `picture` scaled (bilinear) into `window`, on black.
std::vector<uint8_t> shown_in(const Yuv420& picture, const picture_number::Window& window) {
    std::vector<uint8_t> luma(size_t(kOutW) * kOutH, 16);
    SwsContext* sws = sws_getContext(picture.width, picture.height, AV_PIX_FMT_GRAY8, window.width, window.height,
                                     AV_PIX_FMT_GRAY8, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src[1] = {picture.y.data()};
    const int src_stride[1] = {picture.width};
    // Starting at the window's corner with the whole output's stride puts each scaled row in
    // place; the window must lie inside the output.
    uint8_t* dst[1] = {luma.data() + size_t(window.y) * kOutW + window.x};
    const int dst_stride[1] = {kOutW};
    sws_scale(sws, src, src_stride, 0, picture.height, dst, dst_stride);
    sws_freeContext(sws);
    return luma;
}

// The scales are 0.3, 1.2 and 1.5 times the coded picture. The small window starts at row 864,
// just where the big one ends.
constexpr picture_number::Window kSmallWindow{384, 864, 384, 216}, kBigWindow{0, 0, 1536, 864},
    kFullScreen{0, 0, kOutW, kOutH};

TEST(PictureNumber, ReadBackAfterCodingAndScalingIntoEveryWindowSize) {
    // Pairs such as 255 and 256 or 32767 and 32768 change many bits at once.
    const std::vector<uint32_t> numbers = {0, 1, 2, 3, 255, 256, 4095, 32767, 32768, 65534, 65535, 65536, 1000003};
    std::vector<Yuv420> pictures;
    for (size_t i = 0; i < numbers.size(); ++i) {
        pictures.push_back(background(int(i) * 2));
        picture_number::paint(pictures.back().image(), numbers[i]);
    }
    const std::vector<Yuv420> decoded = code_and_decode(pictures);
    // Pictures are matched to numbers by position, so a missing one must stop the test here.
    ASSERT_EQ(decoded.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        for (const picture_number::Window& w : {kSmallWindow, kBigWindow, kFullScreen}) {
            const std::vector<uint8_t> luma = shown_in(decoded[i], w);
            EXPECT_EQ(picture_number::read(luma.data(), kOutW, w), std::optional<uint32_t>(numbers[i] % picture_number::kModulus))
                << "number " << numbers[i] << " in a " << w.width << "x" << w.height << " window";
        }
    }
}

TEST(PictureNumber, NoReadingWhereTheCodeIsNotClear) {
    // With identical backgrounds, averaging changes only pixels where the painted codes differ.
    Yuv420 a = background(0), b = background(0);
    picture_number::paint(a.image(), 40);
    picture_number::paint(b.image(), 41);
    Yuv420 blend = a;  // two pictures mixed, as a scaler between them would show
    for (size_t i = 0; i < blend.y.size(); ++i) blend.y[i] = uint8_t((a.y[i] + b.y[i]) / 2);
    const Yuv420 plain = background(0);
    Yuv420 flat(kW, kH);
    std::memset(flat.y.data(), 128, flat.y.size());
    struct Case {
        const char* what;
        const Yuv420* picture;
        picture_number::Window window;
        picture_number::Window read_at;
    };
    // The last case draws up to column 768 and reads from there on, so it sees only black.
    const Case cases[] = {
        {"a blend of two numbers", &blend, kFullScreen, kFullScreen},
        {"a picture without a code", &plain, kFullScreen, kFullScreen},
        {"a flat picture", &flat, kSmallWindow, kSmallWindow},
        {"the code read in the wrong window", &a, kSmallWindow, picture_number::Window{768, 864, 384, 216}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> luma = shown_in(*c.picture, c.window);
        EXPECT_EQ(picture_number::read(luma.data(), kOutW, c.read_at), std::nullopt) << c.what;
    }
}

}  // namespace
