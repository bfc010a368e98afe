// The calls of VO write-back (vo/wbc.h).
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "vo/unit.h"

using namespace mpi::core;

namespace mpi::vo {

namespace {

// Collects composed pictures from one source, thins them to the asked frame rate and keeps the
// newest few until the program fetches them. The compositor's side enters through composed, and
// GetWBCFrame waits on kept_changed for what it leaves. Source and attributes must be set before
// enabling, and a depth above 0 before a picture can be fetched. The state is guarded by
// Wbc::lock, which is taken before the unit's lock and never while holding it.
constexpr HI_U32 kMaxDepth = 8;
constexpr HI_U32 kMinTarget = 32, kMaxTarget = 8192;
constexpr HI_U32 kMaxFrameRate = 240;

// A layer source resolves to the device showing it, so layer 1 gives device 1 and layer 0 gives
// device 0; the picture taken is the device's whole composed one.
int source_device(const VO_WBC_SOURCE_S& s) {
    return s.enSourceType == VO_WBC_SOURCE_DEV ? int(s.u32SourceId) : device_of_layer(int(s.u32SourceId));
}

}  // namespace

void Wbc::composed(int dev, const PictureRef& picture) {
    {
        std::lock_guard<std::mutex> l(lock);
        WbcState& s = state;
        if (!s.enabled || source_device(s.source) != dev) return;
        int device_fps = 0;
        {
            // Nested inside the write-back lock, so code that already holds the unit's lock must
            // not go on to take the write-back one.
            std::lock_guard<std::mutex> u(unit().lock);
            device_fps = int(unit().dev[dev].timing.fps);
        }
        // Asked for each picture of the source, even at depth 0, so the gate sees the device's
        // full sequence.
        if (!s.rate.pass(device_fps, int(s.attr.u32FrameRate))) return;
        // Counts pictures that passed the rate gate, whether or not they are kept.
        ++s.written;
        if (s.depth == 0) return;
        // Added at the back and trimmed from the front: at depth 2, with A and B kept, C pushes A
        // out.
        s.kept.push_back(picture);
        while (s.kept.size() > s.depth) s.kept.pop_front();
    }
    kept_changed.notify_all();
}

// Clears source, attributes and depth as well, then wakes a waiting GetWBCFrame, which finds the
// unit disabled and returns NOT_PERM.
void Wbc::reset() {
    {
        std::lock_guard<std::mutex> l(lock);
        state = WbcState{};
    }
    kept_changed.notify_all();
    // Done without the lock, as in GetWBCFrame and ReleaseWBCFrame, which also use the handed-out
    // frames outside it.
    handed_out.clear();
}

namespace {

// The type decides which limit the id is held to; a type other than these two is refused.
bool valid(const VO_WBC_SOURCE_S& s) {
    if (s.enSourceType == VO_WBC_SOURCE_DEV) return s.u32SourceId < VO_MAX_DEV_NUM;
    if (s.enSourceType == VO_WBC_SOURCE_VIDEO) return s.u32SourceId < VO_MAX_LAYER_NUM;
    return false;
}

// Both sides must be even and from 32 to 8192: 1920x1080 passes, 1921x1080 fails on the remainder.
bool valid(const VO_WBC_ATTR_S& a) {
    const SIZE_S& z = a.stTargetSize;
    return z.u32Width >= kMinTarget && z.u32Width <= kMaxTarget && z.u32Height >= kMinTarget &&
           z.u32Height <= kMaxTarget && z.u32Width % 2 == 0 && z.u32Height % 2 == 0 &&
           (a.enPixelFormat == PIXEL_FORMAT_YVU_SEMIPLANAR_420 || a.enPixelFormat == PIXEL_FORMAT_YVU_SEMIPLANAR_422) &&
           a.u32FrameRate > 0 && a.u32FrameRate <= kMaxFrameRate && a.enDynamicRange >= 0 &&
           a.enDynamicRange < DYNAMIC_RANGE_BUTT &&
           (a.enCompressMode == COMPRESS_MODE_NONE || a.enCompressMode == COMPRESS_MODE_SEG);
}

// Runs `body` on the write-back unit's state under its lock.
template <class Body>
HI_S32 with_wbc(VO_WBC id, Body&& body) {
    // The id is only checked, not used to pick a state: there is one state behind these calls.
    if (id < 0 || id >= VO_MAX_WBC_NUM) return err(HI_ERRNO_INVALID_DEVID);
    if (!sys_running()) return err(HI_ERRNO_NOT_READY);
    std::lock_guard<std::mutex> l(unit().wbc.lock);
    return body(unit().wbc.state);
}

}  // namespace
}  // namespace mpi::vo

using namespace mpi::vo;

extern "C" {

HI_S32 HI_MPI_VO_SetWBCSource(VO_WBC id, const VO_WBC_SOURCE_S* source) {
    return gate("HI_MPI_VO_SetWBCSource",
                {id, source ? source->enSourceType : -1, source ? int64_t(source->u32SourceId) : -1},
                [&]() -> HI_S32 {
                    if (!source) return err(HI_ERRNO_NULL_PTR);
                    return with_wbc(id, [&](WbcState& s) -> HI_S32 {
                        // Tested before the source itself, so while enabled even a bad source gets
                        // NOT_PERM.
                        if (s.enabled) return err(HI_ERRNO_NOT_PERM);
                        if (!valid(*source)) return err(HI_ERRNO_ILLEGAL_PARAM);
                        s.source_set = true;
                        s.source = *source;
                        return HI_SUCCESS;
                    });
                });
}

HI_S32 HI_MPI_VO_GetWBCSource(VO_WBC id, VO_WBC_SOURCE_S* source) {
    return gate("HI_MPI_VO_GetWBCSource", {id}, [&]() -> HI_S32 {
        if (!source) return err(HI_ERRNO_NULL_PTR);
        return with_wbc(id, [&](WbcState& s) -> HI_S32 {
            if (!s.source_set) return err(HI_ERRNO_NOT_CONFIG);
            *source = s.source;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_SetWBCAttr(VO_WBC id, const VO_WBC_ATTR_S* attr) {
    // Placeholders for a null attr, whose fields would otherwise be read before the null test.
    std::vector<int64_t> a(6, -1);
    if (attr) {
        a = {attr->stTargetSize.u32Width, attr->stTargetSize.u32Height, attr->enPixelFormat,
             attr->u32FrameRate, attr->enDynamicRange, attr->enCompressMode};
    }
    return gate("HI_MPI_VO_SetWBCAttr", {id, a[0], a[1], a[2], a[3], a[4], a[5]}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_wbc(id, [&](WbcState& s) -> HI_S32 {
            if (s.enabled) return err(HI_ERRNO_NOT_PERM);
            if (!valid(*attr)) return err(HI_ERRNO_ILLEGAL_PARAM);
            s.attr_set = true;
            s.attr = *attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_GetWBCAttr(VO_WBC id, VO_WBC_ATTR_S* attr) {
    return gate("HI_MPI_VO_GetWBCAttr", {id}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_wbc(id, [&](WbcState& s) -> HI_S32 {
            if (!s.attr_set) return err(HI_ERRNO_NOT_CONFIG);
            *attr = s.attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_EnableWBC(VO_WBC id) {
    return gate("HI_MPI_VO_EnableWBC", {id}, [&]() -> HI_S32 {
        return with_wbc(id, [&](WbcState& s) -> HI_S32 {
            if (!s.source_set || !s.attr_set) return err(HI_ERRNO_NOT_CONFIG);
            // Restarts the gate only when going from off to on, so a repeated enable does not
            // disturb the running rate.
            if (!s.enabled) s.rate.reset();
            s.enabled = true;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_DisableWBC(VO_WBC id) {
    HI_S32 r = gate("HI_MPI_VO_DisableWBC", {id}, [&]() -> HI_S32 {
        return with_wbc(id, [&](WbcState& s) -> HI_S32 {
            s.enabled = false;
            // Source, attributes and depth stay, so EnableWBC alone starts it again, with no old
            // pictures.
            s.kept.clear();
            return HI_SUCCESS;
        });
    });
    // Wakes a reader blocked in GetWBCFrame so it can see that the unit is off instead of waiting
    // out its time.
    unit().wbc.kept_changed.notify_all();
    return r;
}

HI_S32 HI_MPI_VO_SetWBCDepth(VO_WBC id, HI_U32 depth) {
    return gate("HI_MPI_VO_SetWBCDepth", {id, depth}, [&]() -> HI_S32 {
        if (depth > kMaxDepth) return err(HI_ERRNO_ILLEGAL_PARAM);
        return with_wbc(id, [&](WbcState& s) -> HI_S32 {
            // Allowed while enabled. A smaller depth drops the oldest at once: with 5 kept, depth
            // 2 discards 3, and depth 0 empties the queue.
            s.depth = depth;
            while (s.kept.size() > depth) s.kept.pop_front();
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_GetWBCDepth(VO_WBC id, HI_U32* depth) {
    return gate("HI_MPI_VO_GetWBCDepth", {id}, [&]() -> HI_S32 {
        if (!depth) return err(HI_ERRNO_NULL_PTR);
        return with_wbc(id, [&](WbcState& s) -> HI_S32 {
            *depth = s.depth;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_GetWBCFrame(VO_WBC id, VIDEO_FRAME_INFO_S* frame, HI_S32 ms) {
    return gate("HI_MPI_VO_GetWBCFrame", {id, ms}, [&]() -> HI_S32 {
        if (!frame) return err(HI_ERRNO_NULL_PTR);
        // Repeats the checks of with_wbc, because waiting needs a unique_lock that the wait can
        // release.
        if (id < 0 || id >= VO_MAX_WBC_NUM) return err(HI_ERRNO_INVALID_DEVID);
        if (!sys_running()) return err(HI_ERRNO_NOT_READY);
        Wbc& w = unit().wbc;
        PictureRef picture;
        SIZE_S target;
        {
            std::unique_lock<std::mutex> l(w.lock);
            WbcState& s = w.state;
            if (!s.enabled || s.depth == 0) return err(HI_ERRNO_NOT_PERM);
            // Ends early on a picture, on a disable or when the system stops; the tests below tell
            // these apart.
            wait_up_to(w.kept_changed, l, ms, [&] { return !s.kept.empty() || !s.enabled || !sys_running(); });
            // Still enabled means no picture came in time, so BUF_EMPTY; otherwise the unit was
            // disabled during the wait.
            if (s.kept.empty()) return s.enabled ? err(HI_ERRNO_BUF_EMPTY) : err(HI_ERRNO_NOT_PERM);
            picture = s.kept.front();
            s.kept.pop_front();
            // Copied while locked, since the attributes may change once the lock is gone.
            target = s.attr.stTargetSize;
        }
        // Runs outside the lock so that composed is not held up. The picture has already left the
        // queue, so on failure it is not offered again.
        return w.handed_out.hand_out(picture, target.u32Width, target.u32Height, HI_ID_VO, frame)
                   ? HI_SUCCESS
                   : err(HI_ERRNO_NOMEM);
    });
}

HI_S32 HI_MPI_VO_ReleaseWBCFrame(VO_WBC id, const VIDEO_FRAME_INFO_S* frame) {
    return gate("HI_MPI_VO_ReleaseWBCFrame", {id}, [&]() -> HI_S32 {
        if (!frame) return err(HI_ERRNO_NULL_PTR);
        if (id < 0 || id >= VO_MAX_WBC_NUM) return err(HI_ERRNO_INVALID_DEVID);
        // Needs no running system, so a program can still call this after a stop. A frame that
        // take_back does not accept gives ILLEGAL_PARAM.
        return unit().wbc.handed_out.take_back(*frame) ? HI_SUCCESS : err(HI_ERRNO_ILLEGAL_PARAM);
    });
}

}  // extern "C"
