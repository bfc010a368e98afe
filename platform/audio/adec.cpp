// ADEC unit: decoder channels 0-31 and the registered outside decoders. Each
// channel queues the packets sent to it for its worker (audio/adec_worker.cpp)
// and keeps the decoded frames that no output channel took.
#include <cstring>

#include "audio/adec_unit.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "units.h"

namespace mpi::adec {

// Built on first use and never deleted, so it outlives static destruction. The error codes passed
// in make the shared registry template answer with ADEC's own values.
audio::CodecRegistry<ADEC_DECODER_S>& decoder_registry() {
    static auto* r = new audio::CodecRegistry<ADEC_DECODER_S>(
        ADEC_MAX_DECODER_NUM, {HI_ERR_ADEC_NULL_PTR, HI_ERR_ADEC_ILLEGAL_PARAM, HI_ERR_ADEC_EXIST, HI_ERR_ADEC_NOMEM,
                               HI_ERR_ADEC_UNEXIST, HI_ERR_ADEC_BUSY});
    return *r;
}

Adec& unit() { return core::lasting<Adec>(); }

namespace {

HI_S32 check_chn(ADEC_CHN chn) { return unit().channels.check(chn); }

// The entry points call this only after check_chn has accepted the number.
Channel& channel(int chn) { return unit().channels[chn]; }

}  // namespace

// shut_down ends the channels but leaves the outside decoders registered; emptying the registry is
// left to reset.
const core::UnitDescriptor descriptor{
    .name = "ADEC",
    .module = HI_ID_ADEC,
    .source = {true, 0, 31},
    .sound = true,
    .exit_order = 22,
    .shut_down = [] { unit().channels.shut_down(); },
    .reset = [] { decoder_registry().clear(); },
};

}  // namespace mpi::adec

using namespace mpi::core;
using namespace mpi::adec;

extern "C" {

// The words handed to gate are computed before the checks inside the lambda run, so each pointer
// is tested there too and -1 stands in for a null one.
HI_S32 HI_MPI_ADEC_RegisterDecoder(HI_S32* handle, const ADEC_DECODER_S* d) {
    return gate("HI_MPI_ADEC_RegisterDecoder", {d ? int64_t(d->enType) : -1}, [&]() -> HI_S32 {
        if (!handle || !d) return HI_ERR_ADEC_NULL_PTR;
        // Channel code calls these five callbacks without testing them, so a decoder lacking one
        // is refused here.
        if (!d->pfnOpenDecoder || !d->pfnDecodeFrm || !d->pfnGetFrmInfo || !d->pfnCloseDecoder ||
            !d->pfnResetDecoder)
            return HI_ERR_ADEC_NULL_PTR;
        // The name must end within its array, because the worker prints it with %s and would
        // otherwise read on past the field.
        if (!std::memchr(d->aszName, '\0', MAX_DECODER_NAME_LEN)) return HI_ERR_ADEC_ILLEGAL_PARAM;
        return decoder_registry().add(*d, handle);
    });
}

HI_S32 HI_MPI_ADEC_UnRegisterDecoder(HI_S32 handle) {
    return gate("HI_MPI_ADEC_UnRegisterDecoder", {handle}, [&]() -> HI_S32 { return decoder_registry().remove(handle); });
}

HI_S32 HI_MPI_ADEC_CreateChn(ADEC_CHN chn, const ADEC_CHN_ATTR_S* a) {
    return gate("HI_MPI_ADEC_CreateChn",
                {chn, a ? int64_t(a->enType) : -1, a ? int64_t(a->u32BufSize) : -1, a ? int64_t(a->enMode) : -1,
                 a ? mpi::audio::builtin_codec_word(a->enType, a->pCodecAttr) : -1},
                [&]() -> HI_S32 {
                    // The channel number is judged before the pointer, so a bad channel with null
                    // attributes reports the channel error. The other channel calls keep the same
                    // order.
                    if (HI_S32 r = check_chn(chn)) return r;
                    if (!a) return HI_ERR_ADEC_NULL_PTR;
                    // Channel::create drops its lock between testing for an existing channel and
                    // storing the new one, so it relies on administer to keep creation and
                    // destruction of one channel apart.
                    return unit().channels.administer(chn, [&](Channel& c) { return c.create(*a); });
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
        // A null record is a null-pointer error, but a null pStream inside a valid record is an
        // illegal parameter. The length must be 1 to MAX_AUDIO_STREAM_LEN, since Channel::send
        // copies that many bytes. An empty packet cannot serve as an end mark; that is
        // HI_MPI_ADEC_SendEndOfStream's job.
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
        // This goes through administer although it only reads: it uses the decoder instance, which
        // destruction closes without taking the codec lock.
        return unit().channels.administer(chn, [&](Channel& c) { return c.frame_info(info); });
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
