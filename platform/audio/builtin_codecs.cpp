/*
 * Codes mono 16-bit samples into bytes and back, with one libavcodec context per BuiltinCodec. The
 * payload type and its attribute record are first mapped to a codec, a code size and a cutting
 * unit; the factories then find the codec, set up a context and open it, and give null when a step
 * fails. The mapping reads the record unchecked, so it should have passed builtin_attr_valid()
 * before. Encoding and decoding reuse the object's own frame and packet, and codec state carries
 * over between calls, so each stream needs its own object and one call at a time.
 */
#include "audio/builtin_codecs.h"

#include <cstring>

#include "hi_aenc.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace mpi::audio {
namespace {

// The rate the built-in codecs are coded at; it does not change the bytes.
constexpr int kCodecRate = 8000;

struct Choice {
    AVCodecID id = AV_CODEC_ID_NONE;
    int code_size = 0;  // G.726 bits per sample
    size_t unit = 1;
};

Choice choose(PAYLOAD_TYPE_E type, const void* attr) {
    switch (type) {
        case PT_G711A: return {AV_CODEC_ID_PCM_ALAW, 0, 1};
        case PT_G711U: return {AV_CODEC_ID_PCM_MULAW, 0, 1};
        case PT_LPCM: return {AV_CODEC_ID_PCM_S16LE, 0, 2};
        case PT_ADPCMA: return {AV_CODEC_ID_ADPCM_IMA_SSI, 0, 1};
        case PT_G726: {
            const int bps = static_cast<const AENC_ATTR_G726_S*>(attr)->enG726bps;
            // Each group of four rate codes runs through 2, 3, 4 and 5 bits per sample, which at
            // 8000 samples a second is 16, 24, 32 and 40 kbit/s. The codes from MEDIA_G726_16K on
            // use the little-endian packing. Eight samples of 3 bits fill 3 bytes, so the unit
            // equals the code size.
            const int code_size = 2 + bps % 4;
            // Eight samples fill a whole number of bytes.
            return {bps >= MEDIA_G726_16K ? AV_CODEC_ID_ADPCM_G726LE : AV_CODEC_ID_ADPCM_G726, code_size,
                    size_t(code_size)};
        }
        // libavcodec has no codec for AV_CODEC_ID_NONE, so the factories return null for other
        // payloads.
        default: return {};
    }
}

core::CodecContextPtr make_context(const AVCodec* codec, const Choice& c) {
    core::CodecContextPtr ctx = core::new_codec_context(codec);
    if (!ctx) return nullptr;
    ctx->sample_rate = kCodecRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    // Only G.726 gets here. libavcodec's encoder works out the code size from bit rate over sample
    // rate, its decoder reads bits_per_coded_sample, so both are set.
    if (c.code_size) {
        ctx->bit_rate = int64_t(c.code_size) * kCodecRate;
        ctx->bits_per_coded_sample = c.code_size;
    }
    return ctx;
}

}  // namespace

bool is_builtin(PAYLOAD_TYPE_E type) {
    return type == PT_G711A || type == PT_G711U || type == PT_G726 || type == PT_LPCM || type == PT_ADPCMA;
}

bool builtin_attr_valid(PAYLOAD_TYPE_E type, const void* attr) {
    if (!attr) return false;
    if (type == PT_G726) {
        const int bps = static_cast<const AENC_ATTR_G726_S*>(attr)->enG726bps;
        return bps >= 0 && bps < G726_BUTT;
    }
    if (type == PT_ADPCMA) {
        const int t = static_cast<const AENC_ATTR_ADPCM_S*>(attr)->enADPCMType;
        return t >= 0 && t < ADPCM_TYPE_BUTT;
    }
    // The remaining built-in payloads have no field to check; a record only has to be there.
    return is_builtin(type);
}

int64_t builtin_codec_word(PAYLOAD_TYPE_E type, const void* attr) {
    if (!attr) return -1;
    if (type == PT_G726) return static_cast<const AENC_ATTR_G726_S*>(attr)->enG726bps;
    if (type == PT_ADPCMA) return static_cast<const AENC_ATTR_ADPCM_S*>(attr)->enADPCMType;
    return -1;
}

std::unique_ptr<BuiltinCodec> BuiltinCodec::encoder(PAYLOAD_TYPE_E type, const void* attr, uint32_t points) {
    const Choice c = choose(type, attr);
    const AVCodec* codec = avcodec_find_encoder(c.id);
    if (!codec) return nullptr;
    // The codec is opened before frame_size is touched, because opening is what fills it in; it
    // stays 0 for the PCM encoders, which take frames of any length.
    auto b = open(codec, make_context(codec, c), c.unit);
    if (!b) return nullptr;
    // The fixed-frame encoders take the channel's frame length as theirs.
    if (b->ctx_->frame_size) b->ctx_->frame_size = int(points);
    return b;
}

std::unique_ptr<BuiltinCodec> BuiltinCodec::decoder(PAYLOAD_TYPE_E type, const void* attr) {
    const Choice c = choose(type, attr);
    const AVCodec* codec = avcodec_find_decoder(c.id);
    if (!codec) return nullptr;
    return open(codec, make_context(codec, c), c.unit);
}

std::unique_ptr<BuiltinCodec> BuiltinCodec::open(const AVCodec* codec, core::CodecContextPtr ctx, size_t unit) {
    std::unique_ptr<BuiltinCodec> b(new BuiltinCodec);
    b->unit_ = unit;
    b->ctx_ = std::move(ctx);
    b->frame_ = core::new_frame();
    b->packet_ = core::new_packet();
    // One test covers every allocation, and a null context stops it before avcodec_open2(). On
    // failure the unique_ptr frees whatever was made.
    if (!b->ctx_ || !b->frame_ || !b->packet_ || avcodec_open2(b->ctx_.get(), codec, nullptr) < 0) return nullptr;
    return b;
}

bool BuiltinCodec::encode(const int16_t* samples, uint32_t points, std::vector<uint8_t>* out) {
    // Unreferencing also resets the frame's fields, so format, rate, length and layout are set
    // again for each call before a new buffer is requested.
    av_frame_unref(frame_.get());
    frame_->format = AV_SAMPLE_FMT_S16;
    frame_->sample_rate = kCodecRate;
    frame_->nb_samples = int(points);
    if (av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout) < 0 || av_frame_get_buffer(frame_.get(), 0) < 0)
        return false;
    std::memcpy(frame_->data[0], samples, size_t(points) * 2);
    if (avcodec_send_frame(ctx_.get(), frame_.get()) < 0) return false;
    // Cleared only once the encoder has taken the frame, so a failed call leaves the caller's
    // bytes as they were.
    out->clear();
    while (avcodec_receive_packet(ctx_.get(), packet_.get()) == 0) {
        out->insert(out->end(), packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_.get());
    }
    return true;
}

bool BuiltinCodec::decode(const uint8_t* data, size_t size, std::vector<int16_t>* samples) {
    // An empty packet would tell libavcodec that the stream has ended, and it would refuse further
    // data until flushed.
    if (size == 0) return true;
    av_packet_unref(packet_.get());
    // The copy is needed because decoders may read a little past the end, and av_new_packet() adds
    // the padding for that.
    if (av_new_packet(packet_.get(), int(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    const int sent = avcodec_send_packet(ctx_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0) return false;
    while (avcodec_receive_frame(ctx_.get(), frame_.get()) == 0) {
        // Mono: the first plane holds every sample, planar or not.
        const auto* s = reinterpret_cast<const int16_t*>(frame_->data[0]);
        samples->insert(samples->end(), s, s + frame_->nb_samples);
        av_frame_unref(frame_.get());
    }
    return true;
}

void BuiltinCodec::reset() { avcodec_flush_buffers(ctx_.get()); }

}  // namespace mpi::audio
