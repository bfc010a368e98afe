// Decodes coded pictures with libavcodec and describes what came out: size,
// picture type, pixel format and the colour at the centre.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <vector>

// Runs coded pictures through a libavcodec decoder and records one DecodedPicture per frame, in
// output order. H.264 and H.265 input passes a parser first, so packets follow picture boundaries
// however the stream was cut; other formats go in as one packet per unit. The decoder is drained
// after each packet, and a final flush releases what parser and decoder still hold. A decoder that
// does not open gives an empty vector.
struct DecodedPicture {
    int width = 0, height = 0;
    bool key = false;
    int pict_type = 0;  // AVPictureType
    int format = -1;    // AVPixelFormat
    int range = 0;      // AVColorRange
    int y = 0, u = 0, v = 0;  // at the centre
};

// `units` are whole pictures (JPEG, ProRes) or any cut of an Annex B stream
// (H.264, H.265), which a parser reassembles.
inline std::vector<DecodedPicture> decode_pictures(AVCodecID id, const std::vector<std::vector<uint8_t>>& units) {
    std::vector<DecodedPicture> out;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVCodecParserContext* parser =
        (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC) ? av_parser_init(id) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                DecodedPicture d;
                d.width = frame->width;
                d.height = frame->height;
                d.key = frame->key_frame != 0;
                d.pict_type = frame->pict_type;
                d.format = frame->format;
                d.range = frame->color_range;
                const int cx = frame->width / 2, cy = frame->height / 2;
                // 4:2:0 8-bit, or ProRes' 4:2:2 10-bit (read as 8-bit)
                const bool prores = frame->format == AV_PIX_FMT_YUV422P10LE;
                // For 640x480 the centre is luma (320, 240); its chroma sample is (160, 120) in
                // 4:2:0 but (160, 240) in 4:2:2, which keeps full chroma height.
                const int cshift_x = 1, cshift_y = prores ? 0 : 1;
                if (prores) {
                    auto at = [&](int p, int x, int yy) {
                        // linesize counts bytes, so the row offset is added before the cast to
                        // 16-bit samples; the shift turns 10 bits into 8, as 512 into 128.
                        return reinterpret_cast<const uint16_t*>(frame->data[p] + yy * frame->linesize[p])[x] >> 2;
                    };
                    d.y = at(0, cx, cy);
                    d.u = at(1, cx >> cshift_x, cy >> cshift_y);
                    d.v = at(2, cx >> cshift_x, cy >> cshift_y);
                } else {
                    d.y = frame->data[0][cy * frame->linesize[0] + cx];
                    d.u = frame->data[1][(cy >> cshift_y) * frame->linesize[1] + (cx >> cshift_x)];
                    d.v = frame->data[2][(cy >> cshift_y) * frame->linesize[2] + (cx >> cshift_x)];
                }
                out.push_back(d);
            }
        };
        // The packet only borrows these bytes; libavcodec copies what it keeps, so the buffer need
        // not outlive the call.
        auto send = [&](uint8_t* data, int size) {
            pkt->data = data;
            pkt->size = size;
            avcodec_send_packet(ctx, pkt);
            drain();
        };
        for (const auto& unit : units) {
            std::vector<uint8_t> padded(unit);
            // libavcodec may read past the end of its input, hence the zeroed padding; the sizes
            // passed on leave it out.
            padded.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            if (!parser) {
                send(padded.data(), int(unit.size()));
                continue;
            }
            const uint8_t* data = padded.data();
            int left = int(unit.size());
            // A call may take bytes and return no piece, because a picture is complete only once
            // the start of the next is seen.
            while (left > 0) {
                uint8_t* piece = nullptr;
                int piece_size = 0;
                const int used = av_parser_parse2(parser, ctx, &piece, &piece_size, data, left, AV_NOPTS_VALUE,
                                                  AV_NOPTS_VALUE, 0);
                data += used;
                left -= used;
                if (piece_size > 0) send(piece, piece_size);
            }
        }
        // Nothing follows the last picture to mark its end, so empty input makes the parser hand
        // it over.
        if (parser) {
            uint8_t* piece = nullptr;
            int piece_size = 0;
            av_parser_parse2(parser, ctx, &piece, &piece_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (piece_size > 0) send(piece, piece_size);
        }
        // A null packet starts draining, which releases pictures held back for reordering.
        avcodec_send_packet(ctx, nullptr);
        drain();
    }
    if (parser) av_parser_close(parser);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}
