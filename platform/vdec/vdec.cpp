// VDEC unit: decoder channels 0-127 and the module parameters. Each channel
// decodes with libavcodec on a worker of its own (vdec/channel.h).
#include <mutex>

#include "core/call_gate.h"
#include "core/channel_unit.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "units.h"
#include "vdec/unit.h"

namespace mpi::vdec {

// Fields not named here are zero from the initialiser. The braced lists fill the nested structs in
// member order, so they depend on how those are declared.
VDEC_MOD_PARAM_S default_mod_param() {
    VDEC_MOD_PARAM_S p{};
    p.enVdecVBSource = VB_SOURCE_MODULE;
    p.stVideoModParam = {VDEC_MAX_PIC_SIZE, VDEC_MAX_PIC_SIZE, 200};
    p.stPictureModParam = {VDEC_MAX_PIC_SIZE, VDEC_MAX_PIC_SIZE, HI_TRUE};
    return p;
}

Vdec& unit() { return core::lasting<Vdec>(); }

namespace {

// The count drops only when destroy() succeeds, so a channel that refuses to go still blocks
// SetModParam. It relies on destroy() reporting success only for a channel that CreateChn counted.
HI_S32 destroy_channel(int chn) {
    Vdec& u = unit();
    return u.channels.administer(chn, [&](Channel& c) {
        const HI_S32 r = c.destroy();
        if (r == HI_SUCCESS) {
            std::lock_guard<std::mutex> l(u.lock);
            --u.live_channels;
        }
        return r;
    });
}

// The lock is taken only after the loop: destroy_channel() takes the same non-recursive mutex and
// would deadlock under it. Failures to destroy are ignored, and the parameters return to their
// defaults either way.
void shut_down() {
    for (int chn = 0; chn < VDEC_MAX_CHN_NUM; ++chn) destroy_channel(chn);
    Vdec& u = unit();
    std::lock_guard<std::mutex> l(u.lock);
    u.mod = default_mod_param();
}

// The checks every channel call starts with.
HI_S32 check_call(VDEC_CHN chn, const void* ptr = &unit()) { return unit().channels.check(chn, ptr); }

// Does no checking of its own, so chn must already have passed check_call().
Channel& channel(VDEC_CHN chn) { return unit().channels[chn]; }

}  // namespace

// The channel range is written out here as 0 to 127, separately from VDEC_MAX_CHN_NUM, so the two
// have to be changed together.
const core::UnitDescriptor descriptor{
    .name = "VDEC",
    .module = HI_ID_VDEC,
    .source = {true, 0, 127},
    .zone = {true, 0, 127},
    .exit_order = 20,
    .shut_down = shut_down,
};

}  // namespace mpi::vdec

using namespace mpi::core;
using namespace mpi::vdec;

extern "C" {

HI_S32 HI_MPI_VDEC_SetModParam(const VDEC_MOD_PARAM_S* p) {
    // The argument list is built before the body runs its null check, so each read through p needs
    // its own guard; -1 stands for a null pointer. The calls below follow the same pattern.
    return gate("HI_MPI_VDEC_SetModParam", {p ? int64_t(p->enVdecVBSource) : -1}, [&]() -> HI_S32 {
        if (!p) return HI_ERR_VDEC_NULL_PTR;
        if (!sys_running()) return HI_ERR_VDEC_NOT_READY;
        if (p->enVdecVBSource < 0 || p->enVdecVBSource >= VB_SOURCE_BUTT) return HI_ERR_VDEC_ILLEGAL_PARAM;
        Vdec& u = unit();
        std::lock_guard<std::mutex> l(u.lock);
        // Each channel is given the buffer source when it is created, so the parameters are fixed
        // while any channel is counted. Testing the count and storing the parameters under one
        // lock leaves no gap for a create in between.
        if (u.live_channels > 0) return HI_ERR_VDEC_NOT_PERM;
        u.mod = *p;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VDEC_GetModParam(VDEC_MOD_PARAM_S* p) {
    return gate("HI_MPI_VDEC_GetModParam", {}, [&]() -> HI_S32 {
        if (!p) return HI_ERR_VDEC_NULL_PTR;
        if (!sys_running()) return HI_ERR_VDEC_NOT_READY;
        Vdec& u = unit();
        // Copied under the lock so that a concurrent SetModParam cannot leave the caller with a
        // mix of old and new fields.
        std::lock_guard<std::mutex> l(u.lock);
        *p = u.mod;
        return HI_SUCCESS;
    });
}

// Reserves a place in the channel count, creates the channel, and gives the place back on failure.
// Suppose the count is 0: once this call has read the source the count is 1, and a SetModParam
// arriving during create() gets NOT_PERM. If create() fails the count returns to 0 and the
// parameters can be changed again.
HI_S32 HI_MPI_VDEC_CreateChn(VDEC_CHN chn, const VDEC_CHN_ATTR_S* a) {
    return gate("HI_MPI_VDEC_CreateChn",
                {chn, a ? int64_t(a->enType) : -1, a ? int64_t(a->enMode) : -1, a ? int64_t(a->u32PicWidth) : -1,
                 a ? int64_t(a->u32PicHeight) : -1, a ? int64_t(a->u32FrameBufCnt) : -1},
                [&]() -> HI_S32 {
                    if (HI_S32 r = check_call(chn, a)) return r;
                    Vdec& u = unit();
                    return u.channels.administer(chn, [&](Channel& c) {
                        VB_SOURCE_E source;
                        {
                            std::lock_guard<std::mutex> l(u.lock);
                            source = u.mod.enVdecVBSource;
                            ++u.live_channels;  // before creating: the source cannot change meanwhile
                        }
                        // Runs with the unit lock released, so parameter calls are answered rather
                        // than held up while the channel is being set up.
                        const HI_S32 r = c.create(*a, source);
                        if (r != HI_SUCCESS) {
                            std::lock_guard<std::mutex> l(u.lock);
                            --u.live_channels;
                        }
                        return r;
                    });
                });
}

HI_S32 HI_MPI_VDEC_DestroyChn(VDEC_CHN chn) {
    return gate("HI_MPI_VDEC_DestroyChn", {chn}, [&]() -> HI_S32 {
        // There is no caller's struct to test here, so check_call() uses its default pointer, the
        // address of the unit, which is never null.
        if (HI_S32 r = check_call(chn)) return r;
        return destroy_channel(chn);
    });
}

HI_S32 HI_MPI_VDEC_GetChnAttr(VDEC_CHN chn, VDEC_CHN_ATTR_S* a) {
    return gate("HI_MPI_VDEC_GetChnAttr", {chn}, [&]() -> HI_S32 {
        // Any nonzero result is an error code and goes straight back to the caller; the channel is
        // reached only after a zero.
        if (HI_S32 r = check_call(chn, a)) return r;
        return channel(chn).get_attr(a);
    });
}

HI_S32 HI_MPI_VDEC_SetChnParam(VDEC_CHN chn, const VDEC_CHN_PARAM_S* p) {
    return gate("HI_MPI_VDEC_SetChnParam", {chn, p ? int64_t(p->u32DisplayFrameNum) : -1}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, p)) return r;
        // The field values are not examined at this level; set_param() receives them as the caller
        // gave them.
        return channel(chn).set_param(*p);
    });
}

HI_S32 HI_MPI_VDEC_GetChnParam(VDEC_CHN chn, VDEC_CHN_PARAM_S* p) {
    return gate("HI_MPI_VDEC_GetChnParam", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, p)) return r;
        return channel(chn).get_param(p);
    });
}

HI_S32 HI_MPI_VDEC_AttachVbPool(VDEC_CHN chn, const VDEC_CHN_POOL_S* p) {
    return gate("HI_MPI_VDEC_AttachVbPool", {chn, p ? p->hPicVbPool : -2, p ? p->hTmvVbPool : -2}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, p)) return r;
        return channel(chn).attach_pools(*p);
    });
}

HI_S32 HI_MPI_VDEC_DetachVbPool(VDEC_CHN chn) {
    return gate("HI_MPI_VDEC_DetachVbPool", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn)) return r;
        return channel(chn).detach_pools();
    });
}

HI_S32 HI_MPI_VDEC_StartRecvStream(VDEC_CHN chn) {
    return gate("HI_MPI_VDEC_StartRecvStream", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn)) return r;
        return channel(chn).start_receiving();
    });
}

HI_S32 HI_MPI_VDEC_StopRecvStream(VDEC_CHN chn) {
    return gate("HI_MPI_VDEC_StopRecvStream", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn)) return r;
        return channel(chn).stop_receiving();
    });
}

HI_S32 HI_MPI_VDEC_QueryStatus(VDEC_CHN chn, VDEC_CHN_STATUS_S* s) {
    return gate("HI_MPI_VDEC_QueryStatus", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, s)) return r;
        return channel(chn).status(s);
    });
}

HI_S32 HI_MPI_VDEC_SendStream(VDEC_CHN chn, const VDEC_STREAM_S* s, HI_S32 milli_sec) {
    return gate("HI_MPI_VDEC_SendStream",
                {chn, s ? int64_t(s->u32Len) : -1, s ? int64_t(s->bEndOfStream) : -1, milli_sec}, [&]() -> HI_S32 {
                    if (HI_S32 r = check_call(chn, s)) return r;
                    // A null address is accepted only with a zero length.
                    if (s->u32Len && !s->pu8Addr) return HI_ERR_VDEC_NULL_PTR;
                    // An empty piece is valid only as an end-of-stream mark: length 0 with the
                    // flag set passes, length 0 without it is refused, and a nonempty piece may
                    // carry the flag too. The smallest timeout let through is -1, so -2 is
                    // refused.
                    if ((!s->u32Len && !s->bEndOfStream) || milli_sec < -1) return HI_ERR_VDEC_ILLEGAL_PARAM;
                    return channel(chn).send(*s, milli_sec);
                });
}

HI_S32 HI_MPI_VDEC_GetFrame(VDEC_CHN chn, VIDEO_FRAME_INFO_S* f, HI_S32 milli_sec) {
    return gate("HI_MPI_VDEC_GetFrame", {chn, milli_sec}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, f)) return r;
        // The same lower bound as in SendStream, tested before the channel is touched.
        if (milli_sec < -1) return HI_ERR_VDEC_ILLEGAL_PARAM;
        return channel(chn).get_frame(f, milli_sec);
    });
}

HI_S32 HI_MPI_VDEC_ReleaseFrame(VDEC_CHN chn, const VIDEO_FRAME_INFO_S* f) {
    return gate("HI_MPI_VDEC_ReleaseFrame", {chn}, [&]() -> HI_S32 {
        // Covers only the channel number and the pointer; judging what the frame holds is left to
        // release_frame().
        if (HI_S32 r = check_call(chn, f)) return r;
        return channel(chn).release_frame(*f);
    });
}

}  // extern "C"
