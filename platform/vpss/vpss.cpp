// VPSS unit: groups take the pictures of one source; each enabled channel of a
// started group hands them on to its bound sinks. Pictures pass by reference:
// the output scales a picture once, to the window it is shown in. A channel
// with a depth also keeps its latest pictures for the program to fetch, at
// the channel's size.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/frame_export.h"
#include "core/frame_rate.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "units.h"
#include "vpss/unit.h"

using namespace mpi::core;

namespace mpi::vpss {
namespace {

// Both bounds are inclusive. They apply to a group's largest picture and to the size of a channel
// in user mode.
constexpr uint32_t kMinSize = 64, kMaxSize = 8192;

HI_S32 err(HI_ERRNO_E e) { return HI_DEF_ERR(HI_ID_VPSS, e); }

}  // namespace

// The targets are chosen under the lock and served after it is released. Pictures for an unknown,
// uncreated or stopped group are ignored without being counted.
void Vpss::receive(const MPP_CHN_S& sink, const PictureRef& picture) {
    std::vector<MPP_CHN_S> outputs;
    {
        std::lock_guard<std::mutex> l(lock);
        if (sink.s32DevId < 0 || sink.s32DevId >= VPSS_MAX_GRP_NUM) return;
        Group& g = grp[sink.s32DevId];
        if (!g.created || !g.started) return;
        ++g.received;
        // A picture of exactly the maximum size passes: with limits of 1920x1080, 1920x1080 is
        // taken and 1922x1080 is dropped. It counts in both received and dropped, whereas one held
        // back by a rate gate counts only in received.
        if (picture->width > g.attr.u32MaxW || picture->height > g.attr.u32MaxH) {
            ++g.dropped;
            return;
        }
        // The group's gate comes before the channels' gates, so a channel's rate control sees only
        // the pictures the group has let through.
        if (!g.rate.pass(g.attr.stFrameRate.s32SrcFrameRate, g.attr.stFrameRate.s32DstFrameRate)) return;
        for (int c = 0; c < VPSS_MAX_CHN_NUM; ++c) {
            Channel& ch = g.chn[c];
            if (!ch.enabled) continue;
            if (!ch.rate.pass(ch.attr.stFrameRate.s32SrcFrameRate, ch.attr.stFrameRate.s32DstFrameRate)) continue;
            outputs.push_back({HI_ID_VPSS, sink.s32DevId, c});
            // The newest picture goes in at the back and the oldest leaves at the front: with a
            // depth of 2, pictures A, B, C leave B and C. Only the reference is queued, so nothing
            // is scaled here.
            if (ch.attr.u32Depth > 0) {
                ch.kept.push_back(picture);
                while (ch.kept.size() > ch.attr.u32Depth) ch.kept.pop_front();
            }
        }
    }
    // Fetchers of all groups and channels share this one condition variable, so all are woken and
    // each checks its own channel again.
    kept_changed.notify_all();
    // Delivery runs without the lock, because std::mutex is not recursive and a sink that called
    // back into this unit would deadlock. The outputs are a snapshot, so a channel disabled
    // meanwhile can still pass on this one picture.
    for (const MPP_CHN_S& out : outputs) deliver(out, picture);
}

// Replacing the groups clears their enabled flags and drops the kept pictures; the notification
// then releases threads waiting in GetChnFrame, whose wait ends once the channel is no longer
// enabled.
void Vpss::reset() {
    {
        std::lock_guard<std::mutex> l(lock);
        for (Group& g : grp) g = Group{};
    }
    kept_changed.notify_all();
    handed_out.clear();
}

Vpss& unit() { return core::lasting<Vpss>(); }

const UnitDescriptor descriptor{
    .name = "VPSS",
    .module = HI_ID_VPSS,
    .source = {true, 255, 11},
    .sink = {true, 255, 0},
    .zone = {true, 255, 0},
    .receiver = []() -> Receiver* { return &unit(); },
    .exit_order = 30,
    .shut_down = [] { unit().reset(); },
};

namespace {

bool valid_grp(VPSS_GRP g) { return g >= 0 && g < VPSS_MAX_GRP_NUM; }
bool valid_chn(VPSS_CHN c) { return c >= 0 && c < VPSS_MAX_CHN_NUM; }

bool yuv_format(PIXEL_FORMAT_E f) {
    // The range test relies on the order of the enum: each format numbered between the two named
    // ones is accepted as well.
    return (f >= PIXEL_FORMAT_YVU_PLANAR_422 && f <= PIXEL_FORMAT_YUV_SEMIPLANAR_444) || f == PIXEL_FORMAT_YUV_400;
}

// Either both rates are -1 or both are positive with the target no higher than the source: 30 to
// 15 passes, while 15 to 30, 30 to 0 and -1 to 30 fail.
bool valid_rate(const FRAME_RATE_CTRL_S& r) {
    if (r.s32SrcFrameRate == -1 && r.s32DstFrameRate == -1) return true;
    return r.s32SrcFrameRate > 0 && r.s32DstFrameRate > 0 && r.s32DstFrameRate <= r.s32SrcFrameRate;
}

bool valid_size(HI_U32 w, HI_U32 h) {
    return w >= kMinSize && w <= kMaxSize && h >= kMinSize && h <= kMaxSize && w % 2 == 0 && h % 2 == 0;
}

// A C caller can store any integer in a HI_BOOL, so values other than the two named ones are
// refused.
bool valid_bool(HI_BOOL b) { return b == HI_FALSE || b == HI_TRUE; }

bool valid(const VPSS_GRP_ATTR_S& a) {
    return valid_size(a.u32MaxW, a.u32MaxH) && yuv_format(a.enPixelFormat) && a.enDynamicRange >= 0 &&
           a.enDynamicRange < DYNAMIC_RANGE_BUTT && valid_rate(a.stFrameRate) && valid_bool(a.bNrEn);
}

bool valid(const VPSS_CHN_ATTR_S& a) {
    // The width and height are checked in user mode only; in auto mode fetch_size() ignores them,
    // so they may hold anything.
    const bool user = a.enChnMode == VPSS_CHN_MODE_USER;
    return (user || a.enChnMode == VPSS_CHN_MODE_AUTO) && (!user || valid_size(a.u32Width, a.u32Height)) &&
           a.enVideoFormat >= 0 && a.enVideoFormat < VIDEO_FORMAT_BUTT && yuv_format(a.enPixelFormat) &&
           a.enDynamicRange >= 0 && a.enDynamicRange < DYNAMIC_RANGE_BUTT && a.enCompressMode >= 0 &&
           a.enCompressMode < COMPRESS_MODE_BUTT && valid_rate(a.stFrameRate) && valid_bool(a.bMirror) &&
           valid_bool(a.bFlip) && a.u32Depth <= VPSS_MAX_DEPTH && a.stAspectRatio.enMode >= 0 &&
           a.stAspectRatio.enMode < ASPECT_RATIO_BUTT;
}

// The checks every group call starts with; 0 or the error code.
HI_S32 check_grp(VPSS_GRP g) {
    if (!valid_grp(g)) return err(HI_ERRNO_INVALID_DEVID);
    if (!sys_running()) return err(HI_ERRNO_NOT_READY);
    return HI_SUCCESS;
}

// The order decides which error a caller sees when several apply: group number, then channel
// number, then whether the system runs.
HI_S32 check_chn(VPSS_GRP g, VPSS_CHN c) {
    if (!valid_grp(g)) return err(HI_ERRNO_INVALID_DEVID);
    if (!valid_chn(c)) return err(HI_ERRNO_INVALID_CHNID);
    if (!sys_running()) return err(HI_ERRNO_NOT_READY);
    return HI_SUCCESS;
}

// Runs `body` on a created group under the unit's lock.
template <class Body>
HI_S32 with_group(VPSS_GRP g, Body&& body) {
    // HI_SUCCESS is 0, so only an error returns here. The body runs with the lock held and must
    // not take it again, which rules out calling with_group() or with_channel() from inside it.
    if (HI_S32 r = check_grp(g)) return r;
    Vpss& v = unit();
    std::lock_guard<std::mutex> l(v.lock);
    if (!v.grp[g].created) return err(HI_ERRNO_UNEXIST);
    return body(v.grp[g]);
}

// Like with_group(), for one channel of a created group. It does not ask whether the channel is
// configured; bodies that depend on that check it themselves.
template <class Body>
HI_S32 with_channel(VPSS_GRP g, VPSS_CHN c, Body&& body) {
    if (HI_S32 r = check_chn(g, c)) return r;
    Vpss& v = unit();
    std::lock_guard<std::mutex> l(v.lock);
    if (!v.grp[g].created) return err(HI_ERRNO_UNEXIST);
    return body(v.grp[g].chn[c]);
}

// The size the program's copy of a channel picture has.
void fetch_size(const VPSS_CHN_ATTR_S& a, const Picture& p, uint32_t* w, uint32_t* h) {
    // In auto mode the size follows the picture, so it can change from one fetched frame to the
    // next.
    const bool user = a.enChnMode == VPSS_CHN_MODE_USER;
    *w = user ? a.u32Width : p.width;
    *h = user ? a.u32Height : p.height;
}

}  // namespace
}  // namespace mpi::vpss

using namespace mpi::vpss;

extern "C" {

HI_S32 HI_MPI_VPSS_CreateGrp(VPSS_GRP g, const VPSS_GRP_ATTR_S* attr) {
    return gate("HI_MPI_VPSS_CreateGrp", {g}, [&]() -> HI_S32 {
        if (!valid_grp(g)) return err(HI_ERRNO_INVALID_DEVID);
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        if (!sys_running()) return err(HI_ERRNO_NOT_READY);
        if (!valid(*attr)) return err(HI_ERRNO_ILLEGAL_PARAM);
        Vpss& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (v.grp[g].created) return err(HI_ERRNO_EXIST);
        // A new group begins stopped, with zero counts and no channel configured or enabled.
        v.grp[g] = Group{};
        v.grp[g].created = true;
        v.grp[g].attr = *attr;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VPSS_DestroyGrp(VPSS_GRP g) {
    return gate("HI_MPI_VPSS_DestroyGrp", {g}, [&]() -> HI_S32 {
        return with_group(g, [](Group& grp) -> HI_S32 {
            // A started group has to be stopped first. Destroying it also discards the channels'
            // attributes and kept pictures, so they must be set and enabled again after the next
            // creation.
            if (grp.started) return err(HI_ERRNO_NOT_PERM);
            grp = Group{};
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VPSS_StartGrp(VPSS_GRP g) {
    return gate("HI_MPI_VPSS_StartGrp", {g}, [&]() -> HI_S32 {
        return with_group(g, [](Group& grp) -> HI_S32 {
            grp.started = true;
            return HI_SUCCESS;
        });
    });
}

// Only the flag changes: channels stay enabled and their kept pictures can still be fetched, while
// receive() ignores what arrives until the next start.
HI_S32 HI_MPI_VPSS_StopGrp(VPSS_GRP g) {
    return gate("HI_MPI_VPSS_StopGrp", {g}, [&]() -> HI_S32 {
        return with_group(g, [](Group& grp) -> HI_S32 {
            grp.started = false;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VPSS_GetGrpAttr(VPSS_GRP g, VPSS_GRP_ATTR_S* attr) {
    return gate("HI_MPI_VPSS_GetGrpAttr", {g}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_group(g, [&](Group& grp) -> HI_S32 {
            *attr = grp.attr;
            return HI_SUCCESS;
        });
    });
}

// This is allowed while the group runs; the new limits hold from the next picture. Attributes are
// checked before the group, so bad ones give ILLEGAL_PARAM even for a group that does not exist.
HI_S32 HI_MPI_VPSS_SetGrpAttr(VPSS_GRP g, const VPSS_GRP_ATTR_S* attr) {
    return gate("HI_MPI_VPSS_SetGrpAttr", {g}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        if (!valid(*attr)) return err(HI_ERRNO_ILLEGAL_PARAM);
        return with_group(g, [&](Group& grp) -> HI_S32 {
            grp.attr = *attr;
            // The gate starts afresh, so that pacing under the old rates does not carry over to
            // the new ones.
            grp.rate.reset();
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VPSS_SetChnAttr(VPSS_GRP g, VPSS_CHN c, const VPSS_CHN_ATTR_S* attr) {
    return gate("HI_MPI_VPSS_SetChnAttr", {g, c}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        // with_channel() repeats this check; doing it here too lets a bad number or a stopped
        // system be reported ahead of bad attributes.
        if (HI_S32 r = check_chn(g, c)) return r;
        if (!valid(*attr)) return err(HI_ERRNO_ILLEGAL_PARAM);
        return with_channel(g, c, [&](Channel& ch) -> HI_S32 {
            ch.configured = true;
            // The attributes are stored first because the trim below reads the new depth: going
            // from 4 to 1 drops the three oldest of four pictures, and 0 empties the queue.
            ch.attr = *attr;
            ch.rate.reset();
            while (ch.kept.size() > ch.attr.u32Depth) ch.kept.pop_front();
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VPSS_GetChnAttr(VPSS_GRP g, VPSS_CHN c, VPSS_CHN_ATTR_S* attr) {
    return gate("HI_MPI_VPSS_GetChnAttr", {g, c}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_channel(g, c, [&](Channel& ch) -> HI_S32 {
            if (!ch.configured) return err(HI_ERRNO_NOT_CONFIG);
            *attr = ch.attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VPSS_EnableChn(VPSS_GRP g, VPSS_CHN c) {
    return gate("HI_MPI_VPSS_EnableChn", {g, c}, [&]() -> HI_S32 {
        return with_channel(g, c, [&](Channel& ch) -> HI_S32 {
            // Since only SetChnAttr sets this flag, an enabled channel has attributes that passed
            // valid().
            if (!ch.configured) return err(HI_ERRNO_NOT_CONFIG);
            ch.enabled = true;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VPSS_DisableChn(VPSS_GRP g, VPSS_CHN c) {
    return gate("HI_MPI_VPSS_DisableChn", {g, c}, [&]() -> HI_S32 {
        return with_channel(g, c, [&](Channel& ch) -> HI_S32 {
            // The attributes and the configured flag survive, so the channel can be enabled again
            // without setting them anew. Its kept pictures are let go.
            ch.enabled = false;
            ch.kept.clear();
            return HI_SUCCESS;
        });
    });
}

// Hands the program the oldest kept picture and removes it from the queue, so each one is fetched
// once.
HI_S32 HI_MPI_VPSS_GetChnFrame(VPSS_GRP g, VPSS_CHN c, VIDEO_FRAME_INFO_S* frame, HI_S32 ms) {
    return gate("HI_MPI_VPSS_GetChnFrame", {g, c, ms}, [&]() -> HI_S32 {
        if (!frame) return err(HI_ERRNO_NULL_PTR);
        if (HI_S32 r = check_chn(g, c)) return r;
        Vpss& v = unit();
        PictureRef picture;
        VPSS_CHN_ATTR_S attr;
        {
            std::unique_lock<std::mutex> l(v.lock);
            // The reference stays good across the wait, although the lock is released there:
            // groups sit in a fixed array and are reset in place.
            Channel& ch = v.grp[g].chn[c];
            if (!v.grp[g].created) return err(HI_ERRNO_UNEXIST);
            // With a depth of 0 receive() keeps nothing, so waiting would be pointless.
            if (!ch.enabled || ch.attr.u32Depth == 0) return err(HI_ERRNO_NOT_PERM);
            wait_up_to(v.kept_changed, l, ms, [&] { return !ch.kept.empty() || !sys_running() || !ch.enabled; });
            // The queue decides, not the reason the wait ended: a picture that is there is handed
            // out even if the system is stopping.
            if (ch.kept.empty()) return sys_running() ? err(HI_ERRNO_BUF_EMPTY) : err(HI_ERRNO_NOT_READY);
            picture = ch.kept.front();
            ch.kept.pop_front();
            // The attributes are copied along with the picture, so the size can be worked out and
            // the frame handed out without holding up receive().
            attr = ch.attr;
        }
        uint32_t w, h;
        fetch_size(attr, *picture, &w, &h);
        return v.handed_out.hand_out(picture, w, h, HI_ID_VPSS, frame) ? HI_SUCCESS : err(HI_ERRNO_NOMEM);
    });
}

// The frame alone identifies what is returned; the group and channel are only range-checked. A
// frame can therefore come back after its channel was disabled or its group destroyed.
HI_S32 HI_MPI_VPSS_ReleaseChnFrame(VPSS_GRP g, VPSS_CHN c, const VIDEO_FRAME_INFO_S* frame) {
    return gate("HI_MPI_VPSS_ReleaseChnFrame", {g, c}, [&]() -> HI_S32 {
        if (!frame) return err(HI_ERRNO_NULL_PTR);
        if (HI_S32 r = check_chn(g, c)) return r;
        return unit().handed_out.take_back(*frame) ? HI_SUCCESS : err(HI_ERRNO_ILLEGAL_PARAM);
    });
}

}  // extern "C"
