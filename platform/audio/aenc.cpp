// AENC unit: encoder channels 0-31 (audio/aenc_channel.h) and the registered
// outside encoders.
#include <cstring>

#include "audio/aenc_channel.h"
#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/channel_unit.h"
#include "core/lifecycle.h"
#include "hi_aenc.h"
#include "mpi_test_audio.h"

namespace mpi::audio {

CodecRegistry<AENC_ENCODER_S>& encoder_registry() {
    static auto* r = new CodecRegistry<AENC_ENCODER_S>(
        AENC_MAX_ENCODER_NUM, {HI_ERR_AENC_NULL_PTR, HI_ERR_AENC_ILLEGAL_PARAM, HI_ERR_AENC_EXIST, HI_ERR_AENC_NOMEM,
                               HI_ERR_AENC_UNEXIST, HI_ERR_AENC_BUSY});
    return *r;
}

namespace {

// The channels, and the sound bound inputs hand them.
struct Aenc : core::AudioReceiver {
    using Channels = core::ChannelUnit<AencChannel, AENC_MAX_CHN_NUM>;
    Channels channels{{HI_ERR_AENC_INVALID_CHNID, HI_ERR_AENC_NULL_PTR, HI_ERR_AENC_NOT_READY}};

    void receive_audio(const MPP_CHN_S& sink, const core::AudioRef& frame, bool) override {
        channels[sink.s32ChnId].take_bound(make_held_frame(*frame, 0)->record);
    }
};

// Never freed: threads may outlive exit().
Aenc& unit() {
    static Aenc* u = [] {
        auto* made = new Aenc;
        core::register_audio_receiver(HI_ID_AENC, made);
        core::on_sys_exit(core::kExitAenc, [] { unit().channels.shut_down(); });
        return made;
    }();
    return *u;
}

[[maybe_unused]] const bool g_registered = (unit(), true);

HI_S32 check_chn(AENC_CHN chn) { return unit().channels.check(chn); }

AencChannel& channel(int chn) { return unit().channels[chn]; }

}  // namespace

void clear_encoder_registry() { encoder_registry().clear(); }

}  // namespace mpi::audio

using namespace mpi::core;
using namespace mpi::audio;

extern "C" {

HI_S32 HI_MPI_AENC_RegisterEncoder(HI_S32* handle, const AENC_ENCODER_S* e) {
    return gate("HI_MPI_AENC_RegisterEncoder", {e ? int64_t(e->enType) : -1}, [&]() -> HI_S32 {
        if (!handle || !e) return HI_ERR_AENC_NULL_PTR;
        if (!e->pfnOpenEncoder || !e->pfnEncodeFrm || !e->pfnCloseEncoder) return HI_ERR_AENC_NULL_PTR;
        if (e->u32MaxFrmLen == 0 || e->u32MaxFrmLen > MAX_AUDIO_STREAM_LEN ||
            !std::memchr(e->aszName, '\0', MAX_ENCODER_NAME_LEN))
            return HI_ERR_AENC_ILLEGAL_PARAM;
        return encoder_registry().add(*e, handle);
    });
}

HI_S32 HI_MPI_AENC_UnRegisterEncoder(HI_S32 handle) {
    return gate("HI_MPI_AENC_UnRegisterEncoder", {handle}, [&]() -> HI_S32 { return encoder_registry().remove(handle); });
}

HI_S32 HI_MPI_AENC_CreateChn(AENC_CHN chn, const AENC_CHN_ATTR_S* a) {
    return gate("HI_MPI_AENC_CreateChn",
                {chn, a ? int64_t(a->enType) : -1, a ? int64_t(a->u32PtNumPerFrm) : -1,
                 a ? int64_t(a->u32BufSize) : -1},
                [&]() -> HI_S32 {
                    if (HI_S32 r = check_chn(chn)) return r;
                    if (!a) return HI_ERR_AENC_NULL_PTR;
                    return unit().channels.administer(chn, [&](AencChannel& c) { return c.create(*a); });
                });
}

HI_S32 HI_MPI_AENC_DestroyChn(AENC_CHN chn) {
    return gate("HI_MPI_AENC_DestroyChn", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        return unit().channels.destroy(chn);
    });
}

HI_S32 HI_MPI_AENC_SendFrame(AENC_CHN chn, const AUDIO_FRAME_S* frm, const AEC_FRAME_S* aec) {
    (void)aec;  // the model cancels no echo
    return gate("HI_MPI_AENC_SendFrame", {chn, frm ? int64_t(frm->u32Len) : -1}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!frm) return HI_ERR_AENC_NULL_PTR;
        return channel(chn).send(*frm);
    });
}

HI_S32 HI_MPI_AENC_GetStream(AENC_CHN chn, AUDIO_STREAM_S* s, HI_S32 ms) {
    return gate("HI_MPI_AENC_GetStream", {chn, ms}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_AENC_NULL_PTR;
        if (ms < -1) return HI_ERR_AENC_ILLEGAL_PARAM;
        return channel(chn).get_stream(s, ms);
    });
}

HI_S32 HI_MPI_AENC_ReleaseStream(AENC_CHN chn, const AUDIO_STREAM_S* s) {
    return gate("HI_MPI_AENC_ReleaseStream", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_AENC_NULL_PTR;
        return channel(chn).release_stream(*s);
    });
}

HI_S32 HI_MPI_AENC_GetFd(AENC_CHN chn) {
    HI_S32 fd = -1;
    gate("HI_MPI_AENC_GetFd", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        return channel(chn).fd(&fd);
    });
    return fd;
}

}  // extern "C"

namespace mpi_test {

AencChannelInfo aenc_channel(int chn) {
    if (!Aenc::Channels::valid(chn)) return {};
    const AencChannel::Snapshot s = channel(chn).snapshot();
    return {s.exists, s.attr, s.frames, s.queued, s.taken, s.errors};
}

std::vector<int> aenc_registered() { return encoder_registry().types(); }

}  // namespace mpi_test
