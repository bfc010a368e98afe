/*
 * Drives one libavcodec decoder and gives each frame it produces to the caller's sink before the
 * feeding call returns. H.264 and H.265 pass through the splitter, which calls back into
 * decode_unit() zero or more times per piece; JPEG goes there directly, one packet per call.
 * Packet and frame are single objects reused throughout, and drain() must come last.
 */
#include "vdec/codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "vdec/picture_splitter.h"

namespace mpi::vdec {
namespace {

// Callers promise kInputPadding readable bytes, and libavcodec may read its own padding size past
// a packet, so the promise has to cover that.
static_assert(kInputPadding >= AV_INPUT_BUFFER_PADDING_SIZE);

AVCodecID codec_id(PAYLOAD_TYPE_E type) {
    switch (type) {
        case PT_H264: return AV_CODEC_ID_H264;
        case PT_H265: return AV_CODEC_ID_HEVC;
        case PT_JPEG:
        case PT_MJPEG: return AV_CODEC_ID_MJPEG;
        default: return AV_CODEC_ID_NONE;
    }
}

// EAGAIN and EOF are how a receive loop normally ends, so they are not errors.
void count(int ret, DecodeErrors* errors) {
    if (ret >= 0 || ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
    if (ret == AVERROR_PATCHWELCOME || ret == AVERROR(ENOSYS)) {
        ++errors->unsupported;
    } else {
        ++errors->format;
    }
}

}  // namespace

// ctx_ is set only after the decoder has opened, so any earlier failure leaves ok() false.
Codec::Codec(PAYLOAD_TYPE_E type, bool decode_order, size_t max_picture_bytes) {
    const AVCodec* codec = avcodec_find_decoder(codec_id(type));
    core::CodecContextPtr ctx = core::new_codec_context(codec);
    packet_ = core::new_packet();
    frame_ = core::new_frame();
    if (!ctx || !packet_ || !frame_) return;
    // Frame threading would hold pictures back by some frames; one thread avoids that delay.
    ctx->thread_count = 1;
    if (decode_order) ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return;
    ctx_ = std::move(ctx);
    if (type == PT_H264 || type == PT_H265)
        splitter_ = std::make_unique<PictureSplitter>(type == PT_H265, max_picture_bytes);
}

Codec::~Codec() = default;

void Codec::set_decode_mode(VIDEO_DEC_MODE_E mode) {
    if (!ctx_) return;
    switch (mode) {
        case VIDEO_DEC_MODE_IP: ctx_->skip_frame = AVDISCARD_BIDIR; break;
        case VIDEO_DEC_MODE_I: ctx_->skip_frame = AVDISCARD_NONKEY; break;
        default: ctx_->skip_frame = AVDISCARD_DEFAULT; break;
    }
}

int Codec::stream_refs() const { return ctx_ ? ctx_->refs : 0; }

DecodeErrors Codec::decode(AVPacket* packet, const FrameSink& out) {
    DecodeErrors errors;
    count(avcodec_send_packet(ctx_.get(), packet), &errors);
    for (;;) {
        const int ret = avcodec_receive_frame(ctx_.get(), frame_.get());
        if (ret < 0) {
            count(ret, &errors);
            break;
        }
        // The frame is released right after the sink returns, so a sink that keeps the picture
        // must take its own reference.
        out(frame_.get());
        av_frame_unref(frame_.get());
    }
    return errors;
}

// The packet only borrows the bytes: it has no buffer reference, so unreferencing it frees nothing
// of the caller's.
DecodeErrors Codec::decode_unit(const uint8_t* data, size_t size, int64_t pts, const FrameSink& out) {
    av_packet_unref(packet_.get());
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = static_cast<int>(size);
    packet_->pts = pts;
    return decode(packet_.get(), out);
}

static void add(DecodeErrors* total, const DecodeErrors& more) {
    total->format += more.format;
    total->unsupported += more.unsupported;
}

DecodeErrors Codec::feed(const uint8_t* data, size_t size, int64_t pts, bool ends_picture, const FrameSink& out) {
    DecodeErrors errors;
    if (!ctx_ || size == 0) return errors;
    if (!splitter_) return decode_unit(data, size, pts, out);
    splitter_->add(data, size, pts, ends_picture,
                   [&](const uint8_t* picture, size_t n, int64_t p) { add(&errors, decode_unit(picture, n, p, out)); });
    return errors;
}

DecodeErrors Codec::drain(const FrameSink& out) {
    DecodeErrors errors;
    if (!ctx_) return errors;
    // The splitter has to be flushed first, because a decoder that has been sent the null packet
    // accepts no further packets.
    if (splitter_) {
        splitter_->flush(
            [&](const uint8_t* picture, size_t n, int64_t p) { add(&errors, decode_unit(picture, n, p, out)); });
    }
    add(&errors, decode(nullptr, out));
    return errors;
}

}  // namespace mpi::vdec
