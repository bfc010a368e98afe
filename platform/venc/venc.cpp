// VENC unit: encoder channels 0-127. Each channel codes with libavcodec on a
// worker of its own (venc/channel.h); bound sources hand it pictures through
// the bind graph.
#include "core/call_gate.h"
#include "core/unit.h"
#include "units.h"
#include "venc/unit.h"

namespace mpi::venc {

Venc& unit() { return core::lasting<Venc>(); }

namespace {

// The checks every channel call starts with.
HI_S32 check_call(VENC_CHN chn, const void* ptr = &unit()) { return unit().channels.check(chn, ptr); }

// Does no check of its own, so callers run check_call on the number first.
Channel& channel(VENC_CHN chn) { return unit().channels[chn]; }

}  // namespace

// Registers the unit with the core. The sink and zone ranges must agree with the channel numbers
// that Venc::receive accepts, 0 to 127. The lambdas call unit() when they run, so building this
// table does not create the unit.
const core::UnitDescriptor descriptor{
    .name = "VENC",
    .module = HI_ID_VENC,
    .sink = {true, 0, 127},
    .zone = {true, 0, 127},
    .receiver = []() -> core::Receiver* { return &unit(); },
    .exit_order = 35,
    .shut_down = [] { unit().channels.shut_down(); },
};

}  // namespace mpi::venc

using namespace mpi::core;
using namespace mpi::venc;

extern "C" {

HI_S32 HI_MPI_VENC_CreateChn(VENC_CHN chn, const VENC_CHN_ATTR_S* a) {
    // The argument list is built before the body runs, and so before check_call has looked at the
    // pointer. Each attribute read therefore tests `a` itself and gives -1 for null.
    return gate("HI_MPI_VENC_CreateChn",
                {chn, a ? int64_t(a->stVencAttr.enType) : -1, a ? int64_t(a->stVencAttr.u32PicWidth) : -1,
                 a ? int64_t(a->stVencAttr.u32PicHeight) : -1, a ? int64_t(a->stRcAttr.enRcMode) : -1,
                 a ? int64_t(a->stGopAttr.enGopMode) : -1},
                [&]() -> HI_S32 {
                    // Must come before `*a` is used below. A non-zero result is the error code and
                    // goes straight back to the caller.
                    if (HI_S32 r = check_call(chn, a)) return r;
                    // Creation goes through administer and not through channel(chn), unlike the
                    // calls that work on an existing channel.
                    return unit().channels.administer(chn, [&](Channel& c) { return c.create(*a); });
                });
}

HI_S32 HI_MPI_VENC_DestroyChn(VENC_CHN chn) {
    return gate("HI_MPI_VENC_DestroyChn", {chn}, [&]() -> HI_S32 {
        // Without a pointer argument the default, the unit's own address, is checked; it is never
        // null, so only the channel itself can fail.
        if (HI_S32 r = check_call(chn)) return r;
        return unit().channels.destroy(chn);
    });
}

HI_S32 HI_MPI_VENC_GetChnAttr(VENC_CHN chn, VENC_CHN_ATTR_S* a) {
    return gate("HI_MPI_VENC_GetChnAttr", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, a)) return r;
        return channel(chn).get_attr(a);
    });
}

HI_S32 HI_MPI_VENC_StartRecvFrame(VENC_CHN chn, const VENC_RECV_PIC_PARAM_S* p) {
    // A null parameter shows as 0 pictures in the argument list; check_call then deals with the
    // pointer before it is dereferenced.
    return gate("HI_MPI_VENC_StartRecvFrame", {chn, p ? p->s32RecvPicNum : 0}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, p)) return r;
        return channel(chn).start_receiving(*p);
    });
}

HI_S32 HI_MPI_VENC_StopRecvFrame(VENC_CHN chn) {
    return gate("HI_MPI_VENC_StopRecvFrame", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn)) return r;
        return channel(chn).stop_receiving();
    });
}

HI_S32 HI_MPI_VENC_QueryStatus(VENC_CHN chn, VENC_CHN_STATUS_S* s) {
    return gate("HI_MPI_VENC_QueryStatus", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, s)) return r;
        return channel(chn).status(s);
    });
}

HI_S32 HI_MPI_VENC_GetFd(VENC_CHN chn) {
    return gate("HI_MPI_VENC_GetFd", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn)) return r;
        return channel(chn).fd();
    });
}

HI_S32 HI_MPI_VENC_GetStream(VENC_CHN chn, VENC_STREAM_S* s, HI_S32 ms) {
    return gate("HI_MPI_VENC_GetStream", {chn, ms}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, s)) return r;
        // The time limit is handed on as given; the channel alone interprets it.
        return channel(chn).get_stream(s, ms);
    });
}

HI_S32 HI_MPI_VENC_ReleaseStream(VENC_CHN chn, VENC_STREAM_S* s) {
    // Sequence numbers are unsigned and widened to 64 bits, so the -1 for a null stream cannot be
    // mistaken for a real one.
    return gate("HI_MPI_VENC_ReleaseStream", {chn, s ? int64_t(s->u32Seq) : -1}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, s)) return r;
        return channel(chn).release_stream(*s);
    });
}

HI_S32 HI_MPI_VENC_GetStreamBufInfo(VENC_CHN chn, VENC_STREAM_BUF_INFO_S* info) {
    return gate("HI_MPI_VENC_GetStreamBufInfo", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_call(chn, info)) return r;
        return channel(chn).stream_buf_info(info);
    });
}

HI_S32 HI_MPI_VENC_SendFrameEx(VENC_CHN chn, const USER_FRAME_INFO_S* f, HI_S32 ms) {
    return gate("HI_MPI_VENC_SendFrameEx", {chn, ms}, [&]() -> HI_S32 {
        // Covers the frame structure's pointer only; what the frame contains is left to the
        // channel's send.
        if (HI_S32 r = check_call(chn, f)) return r;
        return channel(chn).send(*f, ms);
    });
}

}  // extern "C"
