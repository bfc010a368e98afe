// AAC-LC encoding over libavcodec's native AAC encoder, framed by hand.
#include "aac_encoder.h"

#include "aac/framing.h"
#include "core/call_gate.h"
#include "core/libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <memory>
#include <new>

// State behind one encoder handle. The frame is a single input buffer refilled for each call;
// transport and facts are fixed at open, since write_frame needs them for each header.
struct AAC_ENCODER_S {
    mpi::core::CodecContextPtr ctx;
    mpi::core::FramePtr frame;
    mpi::core::PacketPtr packet;
    mpi::aac::Transport transport = mpi::aac::Transport::kAdts;
    mpi::aac::StreamFacts facts{};
    int channels = 0;
};

namespace {

// Goes unchanged into the LATM configuration and less one into the ADTS profile field.
constexpr int kObjectTypeLc = 2;

HI_S32 check_config(const AACENC_CONFIG& c) {
    if (c.coderFormat != 0) return AAC_ENC_ERR_PROFILE;
    if (c.quality < 0 || c.quality > 3 || c.bitsPerSample != 16) return AAC_ENC_ERR_PARAM;
    if ((c.nChannelsIn != 1 && c.nChannelsIn != 2) || c.nChannelsOut != c.nChannelsIn) return AAC_ENC_ERR_PARAM;
    // Headers carry the rate as a table index, so a rate outside the table, such as 44000, cannot
    // be framed.
    if (mpi::aac::sampling_index(c.sampleRate) < 0 || c.bitRate <= 0) return AAC_ENC_ERR_PARAM;
    // The upper bound is half the sampling rate, the highest frequency it can represent: 24000 at
    // 48000 Hz.
    if (c.bandWidth < 0 || c.bandWidth > c.sampleRate / 2) return AAC_ENC_ERR_PARAM;
    // Guards the cast to Transport in open_encoder.
    if (c.transtype < 0 || c.transtype > 2) return AAC_ENC_ERR_PARAM;
    return AAC_ENC_OK;
}

// Puts one frame of interleaved 16-bit samples in as planar floats; no
// samples put in silence.
int send_samples(AAC_ENCODER_S* e, const HI_S16* pcm) {
    // The encoder may still hold a reference to the buffer of the last frame, and writing into
    // that would change samples it has yet to code. This call may replace the buffer, so the plane
    // pointers are taken only afterwards.
    if (av_frame_make_writable(e->frame.get()) < 0) return -1;
    // Maps -32768 to -1.0 and 32767 to just below 1.0.
    constexpr float kScale = 1.0f / 32768.0f;
    auto* left = reinterpret_cast<float*>(e->frame->data[0]);
    if (e->channels == 2) {
        auto* right = reinterpret_cast<float*>(e->frame->data[1]);
        for (int i = 0; i < AAC_ENC_SAMPLES_PER_FRAME; ++i) {
            left[i] = pcm ? static_cast<float>(pcm[2 * i]) * kScale : 0.0f;
            right[i] = pcm ? static_cast<float>(pcm[2 * i + 1]) * kScale : 0.0f;
        }
    } else {
        for (int i = 0; i < AAC_ENC_SAMPLES_PER_FRAME; ++i) left[i] = pcm ? static_cast<float>(pcm[i]) * kScale : 0.0f;
    }
    return avcodec_send_frame(e->ctx.get(), e->frame.get());
}

// The values pass check_config as they stand, so a caller may change only the fields it cares
// about.
HI_S32 default_config(AACENC_CONFIG* c) {
    if (!c) return AAC_ENC_ERR_NULL;
    c->quality = 1;
    c->coderFormat = 0;
    c->bitsPerSample = 16;
    c->sampleRate = 48000;
    c->bitRate = 128000;
    c->nChannelsIn = 2;
    c->nChannelsOut = 2;
    c->bandWidth = 0;
    c->transtype = 0;
    return AAC_ENC_OK;
}

// Writes `*handle` only on success. An earlier return after the allocation frees the partly built
// encoder through the unique_ptr.
HI_S32 open_encoder(AAC_ENCODER_S** handle, const AACENC_CONFIG* c) {
    if (!handle || !c) return AAC_ENC_ERR_NULL;
    if (HI_S32 ret = check_config(*c); ret != AAC_ENC_OK) return ret;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return AAC_ENC_ERR_CODEC;
    std::unique_ptr<AAC_ENCODER_S> e(new (std::nothrow) AAC_ENCODER_S);
    if (!e) return AAC_ENC_ERR_NOMEM;
    e->channels = c->nChannelsIn;
    e->transport = static_cast<mpi::aac::Transport>(c->transtype);
    e->facts = {kObjectTypeLc, mpi::aac::sampling_index(c->sampleRate), e->channels};
    e->ctx = mpi::core::new_codec_context(codec);
    e->frame = mpi::core::new_frame();
    e->packet = mpi::core::new_packet();
    if (!e->ctx || !e->frame || !e->packet) return AAC_ENC_ERR_NOMEM;
    e->ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e->ctx->sample_rate = c->sampleRate;
    av_channel_layout_default(&e->ctx->ch_layout, e->channels);
    e->ctx->bit_rate = c->bitRate;
    e->ctx->profile = FF_PROFILE_AAC_LOW;
    // A bandWidth of 0 leaves the choice of cutoff to the encoder.
    e->ctx->cutoff = c->bandWidth;
    e->ctx->thread_count = 1;
    // frame_size is known only once the codec is open. It must match, because send_samples fills
    // exactly AAC_ENC_SAMPLES_PER_FRAME samples per channel.
    if (avcodec_open2(e->ctx.get(), codec, nullptr) < 0 || e->ctx->frame_size != AAC_ENC_SAMPLES_PER_FRAME)
        return AAC_ENC_ERR_CODEC;
    // av_frame_get_buffer sizes the planes from the format, sample count and channel layout, so
    // all three are set before it.
    e->frame->format = AV_SAMPLE_FMT_FLTP;
    e->frame->sample_rate = c->sampleRate;
    e->frame->nb_samples = AAC_ENC_SAMPLES_PER_FRAME;
    if (av_channel_layout_copy(&e->frame->ch_layout, &e->ctx->ch_layout) < 0 ||
        av_frame_get_buffer(e->frame.get(), 0) < 0)
        return AAC_ENC_ERR_NOMEM;
    // The encoder answers a frame only once it has the next one: the silent
    // frame fills that lag, so every later frame in brings one frame out.
    if (send_samples(e.get(), nullptr) < 0 || avcodec_receive_packet(e->ctx.get(), e->packet.get()) != AVERROR(EAGAIN))
        return AAC_ENC_ERR_CODEC;
    *handle = e.release();
    return AAC_ENC_OK;
}

// Takes one full frame of samples and gives one framed packet. `out` must have room for
// AAC_ENC_MAX_FRAME_BYTES, as no capacity is passed in; `*out_len` is set only on success.
HI_S32 encode_frame(AAC_ENCODER_S* e, const HI_S16* pcm, HI_U8* out, HI_S32* out_len) {
    if (!e || !pcm || !out || !out_len) return AAC_ENC_ERR_NULL;
    if (send_samples(e, pcm) < 0) return AAC_ENC_ERR_CODEC;
    // Output trails input by one frame: the first call brings out the silent frame sent at open,
    // the second call the first real samples.
    if (avcodec_receive_packet(e->ctx.get(), e->packet.get()) < 0) return AAC_ENC_ERR_CODEC;
    const int framed = mpi::aac::write_frame(e->transport, e->facts, e->packet->data,
                                             static_cast<size_t>(e->packet->size), out, AAC_ENC_MAX_FRAME_BYTES);
    // Must follow write_frame, which reads the packet's data, and come before the error return, so
    // that both outcomes release it.
    av_packet_unref(e->packet.get());
    if (framed < 0) return AAC_ENC_ERR_FRAME_TOO_BIG;
    *out_len = framed;
    return AAC_ENC_OK;
}

}  // namespace

HI_S32 AACInitDefaultConfig(AACENC_CONFIG* c) {
    return mpi::core::gate("AACInitDefaultConfig", {}, [&] { return default_config(c); });
}

HI_S32 AACEncoderOpen(AAC_ENCODER_S** handle, const AACENC_CONFIG* c) {
    const mpi::core::CallArgs none{};
    // The other call reads the fields of `c` to build its arguments, so a null config takes this
    // path and gets its error from open_encoder.
    if (!c) return mpi::core::gate("AACEncoderOpen", none, [&] { return open_encoder(handle, c); });
    return mpi::core::gate("AACEncoderOpen",
                           {c->quality, c->coderFormat, c->bitsPerSample, c->sampleRate, c->bitRate, c->nChannelsIn,
                            c->nChannelsOut, c->bandWidth, c->transtype},
                           [&] { return open_encoder(handle, c); });
}

HI_S32 AACEncoderFrame(AAC_ENCODER_S* e, HI_S16* pcm, HI_U8* out, HI_S32* out_len) {
    return mpi::core::gate("AACEncoderFrame", {}, [&] { return encode_frame(e, pcm, out, out_len); });
}

HI_VOID AACEncoderClose(AAC_ENCODER_S* e) {
    mpi::core::gate("AACEncoderClose", {}, [&] {
        delete e;
        return AAC_ENC_OK;
    });
}
