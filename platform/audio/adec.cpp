// ADEC unit: decoder channels 0-31 and the registered outside decoders. Each
// channel queues the packets sent to it for its worker (audio/adec_worker.cpp)
// and keeps the decoded frames that no output channel took.
#include <cstring>

#include "audio/adec_channel.h"
#include "core/call_gate.h"
#include "core/channel_unit.h"
#include "core/lifecycle.h"
#include "hi_adec.h"
#include "mpi_test_audio.h"

namespace mpi::audio {

CodecRegistry<ADEC_DECODER_S>& decoder_registry() {
    static auto* r = new CodecRegistry<ADEC_DECODER_S>(
        ADEC_MAX_DECODER_NUM, {HI_ERR_ADEC_NULL_PTR, HI_ERR_ADEC_ILLEGAL_PARAM, HI_ERR_ADEC_EXIST, HI_ERR_ADEC_NOMEM,
                               HI_ERR_ADEC_UNEXIST, HI_ERR_ADEC_BUSY});
    return *r;
}

namespace {

struct Adec {
    using Channels = core::ChannelUnit<AdecChannel, ADEC_MAX_CHN_NUM>;
    Channels channels{{HI_ERR_ADEC_INVALID_CHNID, HI_ERR_ADEC_NULL_PTR, HI_ERR_ADEC_NOT_READY}};
};

// Never freed: threads may outlive exit().
Adec& unit() {
    static Adec* u = [] {
        auto* made = new Adec;
        core::on_sys_exit(core::kExitAdec, [] { unit().channels.shut_down(); });
        return made;
    }();
    return *u;
}

HI_S32 check_chn(ADEC_CHN chn) { return unit().channels.check(chn); }

AdecChannel& channel(int chn) { return unit().channels[chn]; }

}  // namespace

void clear_decoder_registry() { decoder_registry().clear(); }

}  // namespace mpi::audio

using namespace mpi::core;
using namespace mpi::audio;

extern "C" {

HI_S32 HI_MPI_ADEC_RegisterDecoder(HI_S32* handle, const ADEC_DECODER_S* d) {
    return gate("HI_MPI_ADEC_RegisterDecoder", {d ? int64_t(d->enType) : -1}, [&]() -> HI_S32 {
        if (!handle || !d) return HI_ERR_ADEC_NULL_PTR;
        if (!d->pfnOpenDecoder || !d->pfnDecodeFrm || !d->pfnGetFrmInfo || !d->pfnCloseDecoder ||
            !d->pfnResetDecoder)
            return HI_ERR_ADEC_NULL_PTR;
        if (!std::memchr(d->aszName, '\0', MAX_DECODER_NAME_LEN)) return HI_ERR_ADEC_ILLEGAL_PARAM;
        return decoder_registry().add(*d, handle);
    });
}

HI_S32 HI_MPI_ADEC_UnRegisterDecoder(HI_S32 handle) {
    return gate("HI_MPI_ADEC_UnRegisterDecoder", {handle}, [&]() -> HI_S32 { return decoder_registry().remove(handle); });
}

HI_S32 HI_MPI_ADEC_CreateChn(ADEC_CHN chn, const ADEC_CHN_ATTR_S* a) {
    return gate("HI_MPI_ADEC_CreateChn",
                {chn, a ? int64_t(a->enType) : -1, a ? int64_t(a->u32BufSize) : -1, a ? int64_t(a->enMode) : -1},
                [&]() -> HI_S32 {
                    if (HI_S32 r = check_chn(chn)) return r;
                    if (!a) return HI_ERR_ADEC_NULL_PTR;
                    return unit().channels.administer(chn, [&](AdecChannel& c) { return c.create(*a); });
                });
}

HI_S32 HI_MPI_ADEC_DestroyChn(ADEC_CHN chn) {
    return gate("HI_MPI_ADEC_DestroyChn", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        return unit().channels.destroy(chn);
    });
}

HI_S32 HI_MPI_ADEC_SendStream(ADEC_CHN chn, const AUDIO_STREAM_S* s, HI_BOOL block) {
    return gate("HI_MPI_ADEC_SendStream", {chn, s ? int64_t(s->u32Len) : -1, block}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_ADEC_NULL_PTR;
        if (!s->pStream || s->u32Len == 0 || s->u32Len > MAX_AUDIO_STREAM_LEN) return HI_ERR_ADEC_ILLEGAL_PARAM;
        return channel(chn).send(*s, block);
    });
}

HI_S32 HI_MPI_ADEC_ClearChnBuf(ADEC_CHN chn) {
    return gate("HI_MPI_ADEC_ClearChnBuf", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        return channel(chn).clear();
    });
}

HI_S32 HI_MPI_ADEC_SendEndOfStream(ADEC_CHN chn, HI_BOOL instant) {
    return gate("HI_MPI_ADEC_SendEndOfStream", {chn, instant}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        return channel(chn).end_of_stream(instant);
    });
}

HI_S32 HI_MPI_ADEC_GetFrmInfo(ADEC_CHN chn, HI_VOID* info) {
    return gate("HI_MPI_ADEC_GetFrmInfo", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!info) return HI_ERR_ADEC_NULL_PTR;
        return unit().channels.administer(chn, [&](AdecChannel& c) { return c.frame_info(info); });
    });
}

HI_S32 HI_MPI_ADEC_GetFrame(ADEC_CHN chn, AUDIO_FRAME_INFO_S* info, HI_BOOL block) {
    return gate("HI_MPI_ADEC_GetFrame", {chn, block}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!info) return HI_ERR_ADEC_NULL_PTR;
        return channel(chn).get_frame(info, block);
    });
}

HI_S32 HI_MPI_ADEC_ReleaseFrame(ADEC_CHN chn, const AUDIO_FRAME_INFO_S* info) {
    return gate("HI_MPI_ADEC_ReleaseFrame", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!info) return HI_ERR_ADEC_NULL_PTR;
        return channel(chn).release_frame(*info);
    });
}

HI_S32 HI_MPI_ADEC_QueryChnStat(ADEC_CHN chn, ADEC_CHN_STATE_S* s) {
    return gate("HI_MPI_ADEC_QueryChnStat", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_ADEC_NULL_PTR;
        return channel(chn).status(s);
    });
}

}  // extern "C"

namespace mpi_test {

AdecChannelInfo adec_channel(int chn) {
    if (!Adec::Channels::valid(chn)) return {};
    const AdecChannel::Snapshot s = channel(chn).snapshot();
    const AdecChannel::Counters& n = s.counters;
    return {s.exists, s.attr, s.queued, n.decoded, n.errors, n.resets, n.reset_errors};
}

std::vector<int> adec_registered() { return decoder_registry().types(); }

void audio_unregister_all() {
    mpi::audio::clear_encoder_registry();
    mpi::audio::clear_decoder_registry();
}

}  // namespace mpi_test
