// AENC unit: encoder channels 0-31 (audio/aenc_channel.h) and the registered
// outside encoders.
#include <cstring>

#include "audio/aenc_unit.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "units.h"

namespace mpi::aenc {

// Created on the first call and never deleted, so it stays usable during process exit. It is given
// AENC's error codes, which keeps the shared registry's answers in this unit's range.
audio::CodecRegistry<AENC_ENCODER_S>& encoder_registry() {
    static auto* r = new audio::CodecRegistry<AENC_ENCODER_S>(
        AENC_MAX_ENCODER_NUM, {HI_ERR_AENC_NULL_PTR, HI_ERR_AENC_ILLEGAL_PARAM, HI_ERR_AENC_EXIST, HI_ERR_AENC_NOMEM,
                               HI_ERR_AENC_UNEXIST, HI_ERR_AENC_BUSY});
    return *r;
}

// Sound from a binding is turned into the same kind of record a user frame has, with sequence
// number 0. The held frame is a temporary that this function does not keep past the statement, so
// the record must not be retained by address.
void Aenc::receive_audio(const MPP_CHN_S& sink, const core::AudioRef& frame, bool) {
    channels[sink.s32ChnId].take_bound(audio::make_held_frame(*frame, 0)->record);
}

Aenc& unit() { return core::lasting<Aenc>(); }

namespace {

HI_S32 check_chn(AENC_CHN chn) { return unit().channels.check(chn); }

Channel& channel(int chn) { return unit().channels[chn]; }

}  // namespace

// The receiver is given as a function, so the unit object is fetched when asked for and not while
// this descriptor is initialised. Shutting down ends the channels, while the registered encoders
// stay until reset or until they are unregistered.
const core::UnitDescriptor descriptor{
    .name = "AENC",
    .module = HI_ID_AENC,
    .sink = {true, 0, 31},
    .audio_receiver = []() -> core::AudioReceiver* { return &unit(); },
    .sound_from = {HI_ID_AI, core::kNoModule},
    .sound = true,
    .exit_order = 36,
    .shut_down = [] { unit().channels.shut_down(); },
    .reset = [] { encoder_registry().clear(); },
};

}  // namespace mpi::aenc

using namespace mpi::core;
using namespace mpi::aenc;

extern "C" {

HI_S32 HI_MPI_AENC_RegisterEncoder(HI_S32* handle, const AENC_ENCODER_S* e) {
    return gate("HI_MPI_AENC_RegisterEncoder", {e ? int64_t(e->enType) : -1}, [&]() -> HI_S32 {
        if (!handle || !e) return HI_ERR_AENC_NULL_PTR;
        // Open, encode and close are all required; an encoder missing one is refused as a null
        // pointer.
        if (!e->pfnOpenEncoder || !e->pfnEncodeFrm || !e->pfnCloseEncoder) return HI_ERR_AENC_NULL_PTR;
        // The declared maximum frame length must be 1 to MAX_AUDIO_STREAM_LEN, and the name must
        // have its terminator within MAX_ENCODER_NAME_LEN bytes.
        if (e->u32MaxFrmLen == 0 || e->u32MaxFrmLen > MAX_AUDIO_STREAM_LEN ||
            !std::memchr(e->aszName, '\0', MAX_ENCODER_NAME_LEN))
            return HI_ERR_AENC_ILLEGAL_PARAM;
        return encoder_registry().add(*e, handle);
    });
}

HI_S32 HI_MPI_AENC_UnRegisterEncoder(HI_S32 handle) {
    return gate("HI_MPI_AENC_UnRegisterEncoder", {handle}, [&]() -> HI_S32 { return encoder_registry().remove(handle); });
}

// The words for gate are worked out before the lambda checks anything, so a null attribute pointer
// is passed on as -1 in each place.
HI_S32 HI_MPI_AENC_CreateChn(AENC_CHN chn, const AENC_CHN_ATTR_S* a) {
    return gate("HI_MPI_AENC_CreateChn",
                {chn, a ? int64_t(a->enType) : -1, a ? int64_t(a->u32PtNumPerFrm) : -1,
                 a ? int64_t(a->u32BufSize) : -1, a ? mpi::audio::builtin_codec_word(a->enType, a->pCodecAttr) : -1},
                [&]() -> HI_S32 {
                    if (HI_S32 r = check_chn(chn)) return r;
                    if (!a) return HI_ERR_AENC_NULL_PTR;
                    // Creation goes through administer, whereas the stream and frame calls below
                    // reach the channel directly.
                    return unit().channels.administer(chn, [&](Channel& c) { return c.create(*a); });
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
        // Only the channel number and the pointer are checked here; the frame's length and
        // contents go on to Channel::send as given.
        return channel(chn).send(*frm);
    });
}

HI_S32 HI_MPI_AENC_GetStream(AENC_CHN chn, AUDIO_STREAM_S* s, HI_S32 ms) {
    return gate("HI_MPI_AENC_GetStream", {chn, ms}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_AENC_NULL_PTR;
        // -1 is the lowest timeout let through: -1, 0 and 40 reach the channel, while -2 is
        // refused.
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

// Returns a descriptor and not a status, so gate's result is dropped. fd starts at -1 and is set
// only through the channel's fd call, so a bad channel number comes back as -1 without its error
// code.
HI_S32 HI_MPI_AENC_GetFd(AENC_CHN chn) {
    HI_S32 fd = -1;
    gate("HI_MPI_AENC_GetFd", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        return channel(chn).fd(&fd);
    });
    return fd;
}

}  // extern "C"
