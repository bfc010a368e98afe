#include "vdec/codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "vdec/slice_kind.h"

namespace mpi::vdec {
namespace {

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

void count(int ret, DecodeErrors* errors) {
    if (ret >= 0 || ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
    if (ret == AVERROR_PATCHWELCOME || ret == AVERROR(ENOSYS)) {
        ++errors->unsupported;
    } else {
        ++errors->format;
    }
}

}  // namespace

Codec::Codec(PAYLOAD_TYPE_E type, bool decode_order) {
    const AVCodec* codec = avcodec_find_decoder(codec_id(type));
    core::CodecContextPtr ctx = core::new_codec_context(codec);
    packet_ = core::new_packet();
    frame_ = core::new_frame();
    if (!ctx || !packet_ || !frame_) return;
    ctx->thread_count = 1;
    if (decode_order) ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return;
    ctx_ = std::move(ctx);
    if (type == PT_H264 || type == PT_H265) parser_.reset(av_parser_init(ctx_->codec_id));
    hevc_ = type == PT_H265;
}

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
        out(frame_.get());
        av_frame_unref(frame_.get());
    }
    return errors;
}

DecodeErrors Codec::decode_unit(uint8_t* data, int size, int64_t pts, const FrameSink& out) {
    av_packet_unref(packet_.get());
    packet_->data = data;
    packet_->size = size;
    packet_->pts = pts;
    return decode(packet_.get(), out);
}

static void add(DecodeErrors* total, const DecodeErrors& more) {
    total->format += more.format;
    total->unsupported += more.unsupported;
}

DecodeErrors Codec::gather(const uint8_t* unit, int size, int64_t pts, const uint8_t* rest, size_t rest_size,
                           const FrameSink& out) {
    DecodeErrors errors;
    if (!picture_.empty() && first_slice_kind(unit, static_cast<size_t>(size), hevc_) != SliceKind::later) {
        add(&errors, decode_gathered(out));
    }
    if (picture_.empty()) {
        picture_pts_ = pts;
    } else {
        picture_.resize(picture_.size() - kInputPadding);
    }
    picture_.insert(picture_.end(), unit, unit + size);
    picture_.resize(picture_.size() + kInputPadding, 0);
    if (begins_picture(rest, rest_size, hevc_)) add(&errors, decode_gathered(out));
    return errors;
}

DecodeErrors Codec::decode_gathered(const FrameSink& out) {
    if (picture_.empty()) return {};
    const DecodeErrors errors =
        decode_unit(picture_.data(), static_cast<int>(picture_.size() - kInputPadding), picture_pts_, out);
    picture_.clear();
    return errors;
}

DecodeErrors Codec::feed(const uint8_t* data, size_t size, int64_t pts, const FrameSink& out) {
    DecodeErrors errors;
    if (!ctx_ || size == 0) return errors;
    if (!parser_) return decode_unit(const_cast<uint8_t*>(data), static_cast<int>(size), pts, out);
    while (size > 0) {
        uint8_t* unit = nullptr;
        int unit_size = 0;
        const int used = av_parser_parse2(parser_.get(), ctx_.get(), &unit, &unit_size, data, static_cast<int>(size), pts,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0) {
            ++errors.format;
            break;
        }
        data += used;
        size -= static_cast<size_t>(used);
        if (unit_size > 0) add(&errors, gather(unit, unit_size, parser_->pts, data, size, out));
    }
    return errors;
}

DecodeErrors Codec::drain(const FrameSink& out) {
    DecodeErrors errors;
    if (!ctx_) return errors;
    if (parser_) {
        uint8_t* unit = nullptr;
        int unit_size = 0;
        av_parser_parse2(parser_.get(), ctx_.get(), &unit, &unit_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (unit_size > 0) add(&errors, gather(unit, unit_size, parser_->pts, nullptr, 0, out));
        add(&errors, decode_gathered(out));
    }
    add(&errors, decode(nullptr, out));
    return errors;
}

}  // namespace mpi::vdec
