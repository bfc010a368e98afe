// AAC decoding over libavcodec: ADTS frames go to its AAC decoder, LOAS frames
// to its LATM decoder; the frames are found in the byte stream here.
#include "aac_decoder.h"

#include "aac/framing.h"
#include "aac/unit.h"
#include "core/call_gate.h"
#include "core/libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

// State behind one decoder handle. The packet and the frame are allocated once and reused by each
// decode; `last` changes only when a frame has been copied out.
struct AAC_DECODER_S {
    mpi::core::CodecContextPtr ctx;
    mpi::core::PacketPtr packet;
    mpi::core::FramePtr frame;
    mpi::aac::Transport transport = mpi::aac::Transport::kAdts;
    AACFrameInfo last{};
};

namespace {

HI_S16 to_s16(float v) {
    // Full scale needs the clamp: 1.0 becomes 32768, one more than HI_S16 holds, and is cut to
    // 32767, while -1.0 gives exactly -32768.
    const float scaled = std::lround(v * 32768.0f);
    return static_cast<HI_S16>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Copies the decoded frame out as interleaved 16-bit samples.
void copy_out(const AVFrame* f, int channels, HI_S16* out) {
    const int n = f->nb_samples;
    for (int ch = 0; ch < channels; ++ch) {
        // Each channel lies in its own plane. Starting at `ch` and stepping by `channels`
        // interleaves them: in stereo, sample 3 of channel 1 lands at out[7].
        HI_S16* dst = out + ch;
        if (f->format == AV_SAMPLE_FMT_FLTP) {
            const auto* src = reinterpret_cast<const float*>(f->extended_data[ch]);
            for (int i = 0; i < n; ++i) dst[i * channels] = to_s16(src[i]);
        } else {  // AV_SAMPLE_FMT_S16P
            const auto* src = reinterpret_cast<const int16_t*>(f->extended_data[ch]);
            for (int i = 0; i < n; ++i) dst[i * channels] = src[i];
        }
    }
}

void note_frame(AAC_DECODER_S* d, const AVFrame* f, int channels, size_t bytes) {
    const int profile = d->ctx->profile;
    // The HE profiles use spectral band replication, where the core runs at half the output rate:
    // 48000 Hz out is noted as a 24000 Hz core.
    const bool sbr = profile == FF_PROFILE_AAC_HE || profile == FF_PROFILE_AAC_HE_V2;
    AACFrameInfo& i = d->last;
    i.nChans = channels;
    i.sampRateOut = f->sample_rate;
    i.sampRateCore = sbr ? f->sample_rate / 2 : f->sample_rate;
    i.bitsPerSample = 16;
    i.outputSamps = f->nb_samples * channels;
    i.profile = profile;
    // The rate of this one frame, its header included: 384 bytes for 1024 samples at 48000 Hz give
    // 144000 bits per second. A frame without samples gives 0 instead of a division by zero.
    i.bitRate = f->nb_samples > 0 ? static_cast<HI_S32>(bytes * 8 * static_cast<size_t>(f->sample_rate) / static_cast<size_t>(f->nb_samples)) : 0;
    i.tnsUsed = 0;
    i.pnsUsed = 0;
}

HAACDecoder init_decoder(AACDECTransportType type) {
    // frame_length_at can measure only these two transports, so a decoder for another type would
    // never find a frame.
    if (type != AACDEC_ADTS && type != AACDEC_LOAS) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(type == AACDEC_ADTS ? AV_CODEC_ID_AAC : AV_CODEC_ID_AAC_LATM);
    std::unique_ptr<AAC_DECODER_S> d(new (std::nothrow) AAC_DECODER_S);
    if (!d) return nullptr;
    // The cast needs both enums to give the same transport the same value.
    d->transport = static_cast<mpi::aac::Transport>(type);
    d->ctx = mpi::core::new_codec_context(codec);
    d->packet = mpi::core::new_packet();
    d->frame = mpi::core::new_frame();
    // From here a failed step returns through the unique_ptr, which frees what was built; the
    // caller owns the decoder only after release().
    if (!d->ctx || !d->packet || !d->frame) return nullptr;
    // Frame threading in libavcodec delays its output, but decode_frame expects a frame right
    // after the packet it sends.
    d->ctx->thread_count = 1;
    if (avcodec_open2(d->ctx.get(), codec, nullptr) < 0) return nullptr;
    return d.release();
}

HI_S32 find_sync(HAACDecoder d, HI_U8** cursor, HI_S32* left) {
    if (!d || !cursor || !*cursor || !left) return AAC_DEC_ERR_NULL;
    const size_t need = mpi::aac::header_bytes(d->transport);
    const HI_S32 total = *left;
    // The condition keeps a full header's worth of bytes ahead of the position, because
    // frame_length_at reads them without a check of its own.
    for (HI_S32 skip = 0; total - skip >= static_cast<HI_S32>(need); ++skip) {
        const size_t length = mpi::aac::frame_length_at(d->transport, *cursor + skip);
        if (length == 0) continue;
        *cursor += skip;
        *left -= skip;
        // The cursor already stands on the header here. If its frame is not complete, a later call
        // with more bytes appended finds it at offset 0.
        return static_cast<size_t>(*left) >= length ? skip : AAC_DEC_ERR_NO_SYNC;
    }
    // Keep what could still be the start of a header.
    const HI_S32 keep = std::min<HI_S32>(std::max<HI_S32>(total, 0), static_cast<HI_S32>(need) - 1);
    // For ADTS, 100 bytes without a header lose 94 and keep 6, one less than a header; 4 bytes
    // lose nothing.
    const HI_S32 dropped = std::max<HI_S32>(total - keep, 0);
    *cursor += dropped;
    *left -= dropped;
    return AAC_DEC_ERR_NO_SYNC;
}

// Decodes the one frame that must begin at the cursor. Missing bytes or a missing header leave
// `cursor` and `left` as they were, so the caller can refill or search for the next header.
HI_S32 decode_frame(HAACDecoder d, HI_U8** cursor, HI_S32* left, HI_S16* out) {
    if (!d || !cursor || !*cursor || !left || !out) return AAC_DEC_ERR_NULL;
    const size_t need = mpi::aac::header_bytes(d->transport);
    if (*left < static_cast<HI_S32>(need)) return AAC_DEC_ERR_UNDERFLOW;
    const size_t length = mpi::aac::frame_length_at(d->transport, *cursor);
    if (length == 0) return AAC_DEC_ERR_NO_SYNC;
    if (static_cast<size_t>(*left) < length) return AAC_DEC_ERR_UNDERFLOW;

    // The frame is consumed before it is decoded, so after a decoding error the next call starts
    // behind it instead of meeting it again.
    uint8_t* data = *cursor;
    *cursor += length;
    *left -= static_cast<HI_S32>(length);
    // The copy is needed because libavcodec may read past the end of the data; av_new_packet adds
    // the padding for that, which the caller's buffer need not have.
    if (av_new_packet(d->packet.get(), static_cast<int>(length)) < 0) return AAC_DEC_ERR_DECODE;
    std::copy(data, data + length, d->packet->data);
    int ret = avcodec_send_packet(d->ctx.get(), d->packet.get());
    av_packet_unref(d->packet.get());
    if (ret < 0) return AAC_DEC_ERR_DECODE;
    ret = avcodec_receive_frame(d->ctx.get(), d->frame.get());
    // A packet that yields no frame yet (EAGAIN) also counts as a decoding error.
    if (ret < 0) return AAC_DEC_ERR_DECODE;

    const int channels = d->frame->ch_layout.nb_channels;
    HI_S32 result = AAC_DEC_OK;
    // The checks precede the copy because they bound what copy_out writes to `out`. A refused
    // frame leaves both `out` and `last` unchanged.
    if (channels < 1 || channels > AAC_DEC_MAX_CHANNELS) {
        result = AAC_DEC_ERR_CHANNELS;
    } else if (d->frame->nb_samples > AAC_DEC_MAX_SAMPLES_PER_CHANNEL) {
        result = AAC_DEC_ERR_FRAME_SIZE;
    } else if (d->frame->format != AV_SAMPLE_FMT_FLTP && d->frame->format != AV_SAMPLE_FMT_S16P) {
        // copy_out reads every format other than planar float as planar 16-bit, so the rest must
        // be stopped here.
        result = AAC_DEC_ERR_DECODE;
    } else {
        copy_out(d->frame.get(), channels, out);
        note_frame(d, d->frame.get(), channels, length);
    }
    av_frame_unref(d->frame.get());
    return result;
}

}  // namespace

HAACDecoder AACInitDecoder(AACDECTransportType type) {
    HAACDecoder d = nullptr;
    mpi::core::gate("AACInitDecoder", {type}, [&] {
        // The body returns a status to the gate, so the handle leaves through the captured
        // variable.
        d = init_decoder(type);
        return d ? AAC_DEC_OK : AAC_DEC_ERR_DECODE;
    });
    return d;
}

HI_VOID AACFreeDecoder(HAACDecoder d) {
    mpi::core::gate("AACFreeDecoder", {}, [&] {
        delete d;
        return AAC_DEC_OK;
    });
}

HI_S32 AACDecodeFindSyncHeader(HAACDecoder d, HI_U8** cursor, HI_S32* left) {
    // The gate's arguments are built before find_sync tests for null, hence the -1 in place of a
    // missing count.
    return mpi::core::gate("AACDecodeFindSyncHeader", {left ? *left : -1}, [&] { return find_sync(d, cursor, left); });
}

HI_S32 AACDecodeFrame(HAACDecoder d, HI_U8** cursor, HI_S32* left, HI_S16* out) {
    return mpi::core::gate("AACDecodeFrame", {left ? *left : -1}, [&] { return decode_frame(d, cursor, left, out); });
}

HI_VOID AACGetLastFrameInfo(HAACDecoder d, AACFrameInfo* info) {
    mpi::core::gate("AACGetLastFrameInfo", {}, [&] {
        if (!d || !info) return AAC_DEC_OK;
        mpi::aac::Aac& a = mpi::aac::unit();
        // Held while `reported` is read; when that holds a value, it is given out instead of the
        // decoder's own facts.
        std::lock_guard<std::mutex> l(a.lock);
        *info = a.reported.value_or(d->last);
        return AAC_DEC_OK;
    });
}
