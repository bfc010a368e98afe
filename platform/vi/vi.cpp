// VI unit: devices, their binding to pipes, pipes and channels. An enabled
// channel of a started pipe fed by an enabled device produces the local
// input's pictures at 30 frames per second and hands them to what is bound to
// it.
#include <chrono>
#include <memory>
#include <vector>

#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/clock.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "units.h"
#include "vi/unit.h"
#include "vi/test_pattern.h"

using namespace mpi::core;

namespace mpi::vi {
namespace {

// Integer division gives 33,333,333 ns.
constexpr int64_t kFramePeriodNs = 1'000'000'000 / 30;
constexpr HI_U32 kMaxSize = 8192;

bool yuv_format(PIXEL_FORMAT_E f) {
    switch (f) {
        case PIXEL_FORMAT_YVU_SEMIPLANAR_420:
        case PIXEL_FORMAT_YVU_SEMIPLANAR_422:
        case PIXEL_FORMAT_YUV_SEMIPLANAR_420:
        case PIXEL_FORMAT_YUV_SEMIPLANAR_422:
        case PIXEL_FORMAT_YUV_400: return true;
        default: return false;
    }
}

// Relies on the Bayer formats standing next to each other in the enumeration.
bool raw_format(PIXEL_FORMAT_E f) { return f >= PIXEL_FORMAT_RGB_BAYER_8BPP && f <= PIXEL_FORMAT_RGB_BAYER_16BPP; }

template <class E>
bool in_enum(E v, E butt) {
    // The cast to int rejects negative values even where the enumeration's underlying type is
    // unsigned; `butt` itself is out of range.
    return static_cast<int>(v) >= 0 && v < butt;
}

bool valid_size(HI_U32 w, HI_U32 h) { return w > 0 && h > 0 && w <= kMaxSize && h <= kMaxSize; }

// A rate of -1 means that no rate is set. Source 30 with target 15 passes, as does source -1 with
// target 15; source 30 with target 60 fails, because frames can be dropped but not added. Zero is
// refused on both sides.
bool valid_rate(const FRAME_RATE_CTRL_S& r) {
    if (r.s32SrcFrameRate != -1 && r.s32SrcFrameRate <= 0) return false;
    if (r.s32DstFrameRate == -1) return true;
    return r.s32DstFrameRate > 0 && (r.s32SrcFrameRate == -1 || r.s32DstFrameRate <= r.s32SrcFrameRate);
}

bool valid_dev_attr(const VI_DEV_ATTR_S& a) {
    return in_enum(a.enIntfMode, VI_MODE_BUTT) && in_enum(a.enWorkMode, VI_WORK_MODE_BUTT) &&
           in_enum(a.enScanMode, VI_SCAN_BUTT) && in_enum(a.enDataSeq, VI_DATA_SEQ_BUTT) &&
           in_enum(a.enInputDataType, VI_DATA_TYPE_BUTT) && valid_size(a.stSize.u32Width, a.stSize.u32Height) &&
           in_enum(a.stWDRAttr.enWDRMode, WDR_MODE_BUTT) && in_enum(a.enDataRate, DATA_RATE_BUTT);
}

bool valid_pipe_attr(const VI_PIPE_ATTR_S& a) {
    if (!in_enum(a.enPipeBypassMode, VI_PIPE_BYPASS_BUTT) || !valid_size(a.u32MaxW, a.u32MaxH)) return false;
    if (!raw_format(a.enPixFmt) && !yuv_format(a.enPixFmt)) return false;
    if (!in_enum(a.enCompressMode, COMPRESS_MODE_BUTT) || !in_enum(a.enBitWidth, DATA_BITWIDTH_BUTT)) return false;
    // The noise reduction settings count only when it is switched on, so a caller that leaves it
    // off need not fill them in.
    if (a.bNrEn && (!yuv_format(a.stNrAttr.enPixFmt) || !in_enum(a.stNrAttr.enBitWidth, DATA_BITWIDTH_BUTT) ||
                    !in_enum(a.stNrAttr.enNrRefSource, VI_NR_REF_FROM_BUTT) ||
                    !in_enum(a.stNrAttr.enCompressMode, COMPRESS_MODE_BUTT)))
        return false;
    return valid_rate(a.stFrameRate);
}

// The size limit comes from the pipe's own attributes, so the pipe must have been created before
// this check means anything.
bool valid_chn_attr(const VI_CHN_ATTR_S& a, const VI_PIPE_ATTR_S& pipe) {
    return a.stSize.u32Width > 0 && a.stSize.u32Height > 0 && a.stSize.u32Width <= pipe.u32MaxW &&
           a.stSize.u32Height <= pipe.u32MaxH && yuv_format(a.enPixelFormat) &&
           in_enum(a.enDynamicRange, DYNAMIC_RANGE_BUTT) && in_enum(a.enVideoFormat, VIDEO_FORMAT_BUTT) &&
           (a.enCompressMode == COMPRESS_MODE_NONE || a.enCompressMode == COMPRESS_MODE_SEG) && a.u32Depth <= 8 &&
           valid_rate(a.stFrameRate);
}

// The device a pipe is bound to, or -1.
int device_of(const Vi& v, int pipe) {
    for (int d = 0; d < VI_MAX_DEV_NUM; ++d) {
        const Device& dev = v.dev[d];
        // Only the first u32Num entries count. Unused slots hold 0, which is also a valid pipe
        // number, so reading past the count would make pipe 0 look bound. SetDevBindPipe keeps a
        // pipe on one device at most, so the first match is the only one.
        for (HI_U32 i = 0; i < dev.bind.u32Num; ++i)
            if (dev.bind.PipeId[i] == pipe) return d;
    }
    return -1;
}

bool pipe_live(const Vi& v, int pipe) {
    const int d = device_of(v, pipe);
    // The test of `d` must come before the array access, since an unbound pipe gives -1. Call with
    // Vi::lock held, as the state of both pipe and device is read.
    return v.pipe[pipe].started && d >= 0 && v.dev[d].enabled;
}

bool any_channel_enabled(const Pipe& p) {
    for (const Channel& c : p.chn)
        if (c.worker) return true;
    return false;
}

// One frame of an enabled channel, on its clock.
void make_frame(int pipe, int chn, Worker& w) {
    Vi& v = unit();
    std::unique_lock<std::mutex> l(v.lock);
    // The clock runs from EnableChn on, whether or not the pipe is started, so early ticks end
    // here. They leave the frame number alone, and the pattern therefore begins at frame 0 once
    // the pipe goes live.
    if (w.stop || !pipe_live(v, pipe)) return;
    // Copied while locked and read anew on each tick, so a size set by SetChnAttr on an enabled
    // channel takes effect with the next frame.
    const SIZE_S size = v.pipe[pipe].chn[chn].attr.stSize;
    // Drawing is slow, so it is done unlocked. That is allowed because `pattern` and `frame` are
    // touched only on this clock; `stop`, and the pipe and device state, may change meanwhile and
    // are tested again below.
    l.unlock();
    // Nanoseconds to microseconds.
    const uint64_t pts = uint64_t(clock_now_ns(ClockUnit::vi) / 1000);
    // The number is used up even if the frame is then dropped.
    PictureRef pic = w.pattern.make(size.u32Width, size.u32Height, w.frame++, pts);
    l.lock();
    if (w.stop || !pipe_live(v, pipe)) return;  // stopped while the frame was made: dropped
    w.last = pic;
    ++w.pictures;
    v.wake.notify_all();
    // Receivers run without the lock, so one that calls back into this unit does not deadlock, and
    // a slow one does not hold up the other VI calls.
    l.unlock();
    deliver({HI_ID_VI, pipe, chn}, pic);
}

// Stops a channel's worker; the caller stops its clock outside the lock.
std::shared_ptr<Worker> stop_worker(Channel& c) {
    // Moving the pointer out leaves the channel disabled at once, while the result keeps the
    // Worker alive until its clock has stopped. It is null for a channel that was not enabled.
    // Call with Vi::lock held, since it guards `stop`.
    std::shared_ptr<Worker> w = std::move(c.worker);
    if (w) w->stop = true;
    return w;
}

void stop_all(std::vector<std::shared_ptr<Worker>>& workers) {
    // Vi::lock must not be held here: make_frame takes it on the clock, so a stop that waits for a
    // running tick would hang.
    for (auto& w : workers)
        if (w) w->clock.stop();
}

void shutdown_unit() {
    Vi& v = unit();
    // Collects the workers so that their clocks can be stopped after the lock is released; they
    // are destroyed only when this function returns.
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::lock_guard<std::mutex> l(v.lock);
        for (Pipe& p : v.pipe) {
            for (Channel& c : p.chn) workers.push_back(stop_worker(c));
            // Must come before the pipe is reset, which would lose the addresses of the memory to
            // free.
            drop_queued_frames(p);
            // Frames still taken stay with their holder; the unit forgets them.
            p = Pipe{};
        }
        for (Device& d : v.dev) d = Device{};
        // Raised under the same lock as the resets, so a thread waiting in GetPipeFrame sees both
        // together and returns SYS_NOTREADY.
        ++v.epoch;
        v.wake.notify_all();
    }
    stop_all(workers);
}

// A bad number is reported before a system that is not running. The callers test the result as a
// condition, which works because HI_SUCCESS is zero.
HI_S32 check_dev(VI_DEV dev) {
    if (!valid_dev(dev)) return HI_ERR_VI_INVALID_DEVID;
    if (!sys_running()) return HI_ERR_VI_SYS_NOTREADY;
    return HI_SUCCESS;
}

HI_S32 check_pipe(VI_PIPE pipe) {
    if (!valid_pipe(pipe)) return HI_ERR_VI_INVALID_PIPEID;
    if (!sys_running()) return HI_ERR_VI_SYS_NOTREADY;
    return HI_SUCCESS;
}

// The first failing test decides the error: pipe number, then channel number, then system state.
// It does not look at whether the pipe exists; callers do that under the lock.
HI_S32 check_chn(VI_PIPE pipe, VI_CHN chn) {
    if (!valid_pipe(pipe)) return HI_ERR_VI_INVALID_PIPEID;
    if (chn < 0 || chn >= VI_MAX_CHN_NUM) return HI_ERR_VI_INVALID_CHNID;
    if (!sys_running()) return HI_ERR_VI_SYS_NOTREADY;
    return HI_SUCCESS;
}

}  // namespace

Vi& unit() { return core::lasting<Vi>(); }

bool valid_pipe(VI_PIPE p) { return p >= 0 && p < kPipes; }
bool valid_dev(VI_DEV d) { return d >= 0 && d < VI_MAX_DEV_NUM; }

const UnitDescriptor descriptor{
    .name = "VI",
    .module = HI_ID_VI,
    .source = {true, 9, 8},  // addresses name a pipe and a channel
    .sink = {true, 9, 8},
    .zone = {true, 9, 8},
    .exit_order = 10,
    .shut_down = shutdown_unit,
};

}  // namespace mpi::vi

using namespace mpi::vi;

extern "C" {

HI_S32 HI_MPI_VI_SetDevAttr(VI_DEV dev, const VI_DEV_ATTR_S* attr) {
    // These arguments are evaluated before the body's null check, so each one has to cope with a
    // null `attr` itself.
    return gate("HI_MPI_VI_SetDevAttr",
                {dev, attr ? attr->enIntfMode : -1, attr ? attr->stSize.u32Width : 0,
                 attr ? attr->stSize.u32Height : 0, attr ? attr->stWDRAttr.enWDRMode : -1,
                 attr ? attr->enDataRate : -1},
                [&]() -> HI_S32 {
                    if (!attr) return HI_ERR_VI_INVALID_NULL_PTR;
                    if (HI_S32 r = check_dev(dev)) return r;
                    if (!valid_dev_attr(*attr)) return HI_ERR_VI_INVALID_PARA;
                    std::lock_guard<std::mutex> l(unit().lock);
                    Device& d = unit().dev[dev];
                    // The attributes are fixed while the device is enabled; it has to be disabled
                    // before they can change.
                    if (d.enabled) return HI_ERR_VI_NOT_PERM;
                    d.attr = *attr;
                    d.attr_set = true;
                    return HI_SUCCESS;
                });
}

HI_S32 HI_MPI_VI_GetDevAttr(VI_DEV dev, VI_DEV_ATTR_S* attr) {
    return gate("HI_MPI_VI_GetDevAttr", {dev}, [&]() -> HI_S32 {
        if (!attr) return HI_ERR_VI_INVALID_NULL_PTR;
        if (HI_S32 r = check_dev(dev)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        const Device& d = unit().dev[dev];
        if (!d.attr_set) return HI_ERR_VI_FAILED_NOTCONFIG;
        *attr = d.attr;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_EnableDev(VI_DEV dev) {
    return gate("HI_MPI_VI_EnableDev", {dev}, [&]() -> HI_S32 {
        if (HI_S32 r = check_dev(dev)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        Device& d = unit().dev[dev];
        if (!d.attr_set) return HI_ERR_VI_FAILED_NOTCONFIG;
        // Enabling twice is harmless. The attributes survive DisableDev, so a device can be
        // enabled again without setting them anew.
        d.enabled = true;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_DisableDev(VI_DEV dev) {
    return gate("HI_MPI_VI_DisableDev", {dev}, [&]() -> HI_S32 {
        if (HI_S32 r = check_dev(dev)) return r;
        Vi& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        Device& d = v.dev[dev];
        // A started pipe still counts on this device for its pictures, so the bound pipes must be
        // stopped first.
        for (HI_U32 i = 0; i < d.bind.u32Num; ++i)
            if (v.pipe[d.bind.PipeId[i]].started) return HI_ERR_VI_BUSY;
        d.enabled = false;
        // The binding goes with the device: after enabling it again, SetDevBindPipe has to be
        // called once more before pictures flow.
        d.bind = VI_DEV_BIND_PIPE_S{};
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_SetDevBindPipe(VI_DEV dev, const VI_DEV_BIND_PIPE_S* bind) {
    return gate("HI_MPI_VI_SetDevBindPipe",
                {dev, bind ? bind->u32Num : 0, bind ? bind->PipeId[0] : -1, bind ? bind->PipeId[1] : -1},
                [&]() -> HI_S32 {
                    if (!bind) return HI_ERR_VI_INVALID_NULL_PTR;
                    if (HI_S32 r = check_dev(dev)) return r;
                    if (bind->u32Num < 1 || bind->u32Num > VI_MAX_PHY_PIPE_NUM) return HI_ERR_VI_INVALID_PARA;
                    // Checks the caller's list alone, before the lock is taken: each pipe must be
                    // valid and appear once. The list {0, 1, 0} fails at i = 2 against j = 0.
                    for (HI_U32 i = 0; i < bind->u32Num; ++i) {
                        if (!valid_pipe(bind->PipeId[i])) return HI_ERR_VI_INVALID_PARA;
                        for (HI_U32 j = 0; j < i; ++j)
                            if (bind->PipeId[j] == bind->PipeId[i]) return HI_ERR_VI_INVALID_PARA;
                    }
                    Vi& v = unit();
                    std::lock_guard<std::mutex> l(v.lock);
                    Device& d = v.dev[dev];
                    if (!d.enabled) return HI_ERR_VI_NOT_PERM;
                    // Looks at the pipes of the old binding, which would lose their device if the
                    // new list left them out.
                    for (HI_U32 i = 0; i < d.bind.u32Num; ++i)
                        if (v.pipe[d.bind.PipeId[i]].started) return HI_ERR_VI_BUSY;
                    for (HI_U32 i = 0; i < bind->u32Num; ++i) {
                        const int owner = device_of(v, bind->PipeId[i]);
                        // A pipe already on this device may be named again: with {0, 1} bound, {1,
                        // 2} is accepted as long as pipe 2 is free. Nothing has been written yet,
                        // so a refusal leaves the old binding whole.
                        if (owner >= 0 && owner != dev) return HI_ERR_VI_EXIST;
                    }
                    d.bind = *bind;
                    // Clears the slots beyond the count, so that GetDevBindPipe does not hand back
                    // leftovers from the caller's structure.
                    for (HI_U32 i = bind->u32Num; i < VI_MAX_PHY_PIPE_NUM; ++i) d.bind.PipeId[i] = 0;
                    return HI_SUCCESS;
                });
}

HI_S32 HI_MPI_VI_GetDevBindPipe(VI_DEV dev, VI_DEV_BIND_PIPE_S* bind) {
    return gate("HI_MPI_VI_GetDevBindPipe", {dev}, [&]() -> HI_S32 {
        if (!bind) return HI_ERR_VI_INVALID_NULL_PTR;
        if (HI_S32 r = check_dev(dev)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        const Device& d = unit().dev[dev];
        // Zero can only mean unbound, because SetDevBindPipe refuses an empty list.
        if (d.bind.u32Num == 0) return HI_ERR_VI_FAILED_NOTCONFIG;
        *bind = d.bind;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_CreatePipe(VI_PIPE pipe, const VI_PIPE_ATTR_S* attr) {
    return gate("HI_MPI_VI_CreatePipe",
                {pipe, attr ? attr->u32MaxW : 0, attr ? attr->u32MaxH : 0, attr ? attr->enPixFmt : -1,
                 attr ? attr->enCompressMode : -1, attr ? attr->bIspBypass : -1},
                [&]() -> HI_S32 {
                    if (!attr) return HI_ERR_VI_INVALID_NULL_PTR;
                    if (HI_S32 r = check_pipe(pipe)) return r;
                    // Checked before the lock is taken, as it depends only on the caller's
                    // structure.
                    if (!valid_pipe_attr(*attr)) return HI_ERR_VI_INVALID_PARA;
                    std::lock_guard<std::mutex> l(unit().lock);
                    Pipe& p = unit().pipe[pipe];
                    if (p.created) return HI_ERR_VI_EXIST;
                    p = Pipe{};
                    p.created = true;
                    p.attr = *attr;
                    return HI_SUCCESS;
                });
}

HI_S32 HI_MPI_VI_DestroyPipe(VI_PIPE pipe) {
    return gate("HI_MPI_VI_DestroyPipe", {pipe}, [&]() -> HI_S32 {
        if (HI_S32 r = check_pipe(pipe)) return r;
        Vi& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        Pipe& p = v.pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        // Both have to be undone first, in either order: StopPipe leaves the channels enabled, and
        // DisableChn leaves the pipe started.
        if (p.started || any_channel_enabled(p)) return HI_ERR_VI_BUSY;
        // Frees the queued memory while the queue still exists; the reset below would only forget
        // it.
        drop_queued_frames(p);
        auto taken = std::move(p.taken);  // still the holders'; they give them back
        p = Pipe{};
        p.taken = std::move(taken);
        // Threads waiting in GetPipeFrame wake, find the pipe gone and return UNEXIST.
        v.wake.notify_all();
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_GetPipeAttr(VI_PIPE pipe, VI_PIPE_ATTR_S* attr) {
    return gate("HI_MPI_VI_GetPipeAttr", {pipe}, [&]() -> HI_S32 {
        if (!attr) return HI_ERR_VI_INVALID_NULL_PTR;
        if (HI_S32 r = check_pipe(pipe)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        const Pipe& p = unit().pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        *attr = p.attr;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_StartPipe(VI_PIPE pipe) {
    return gate("HI_MPI_VI_StartPipe", {pipe}, [&]() -> HI_S32 {
        if (HI_S32 r = check_pipe(pipe)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        Pipe& p = unit().pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        // No device is needed yet. Pictures begin once the pipe is also bound to an enabled
        // device, which make_frame tests on each tick, so the order of these calls is free.
        p.started = true;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_StopPipe(VI_PIPE pipe) {
    return gate("HI_MPI_VI_StopPipe", {pipe}, [&]() -> HI_S32 {
        if (HI_S32 r = check_pipe(pipe)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        Pipe& p = unit().pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        // The channels' clocks go on, but make_frame does nothing while the pipe is stopped. Their
        // frame numbers are kept, so after a restart the block carries on from where it stood.
        p.started = false;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_SetChnAttr(VI_PIPE pipe, VI_CHN chn, const VI_CHN_ATTR_S* attr) {
    return gate("HI_MPI_VI_SetChnAttr",
                {pipe, chn, attr ? attr->stSize.u32Width : 0, attr ? attr->stSize.u32Height : 0,
                 attr ? attr->enPixelFormat : -1, attr ? attr->enCompressMode : -1},
                [&]() -> HI_S32 {
                    if (!attr) return HI_ERR_VI_INVALID_NULL_PTR;
                    if (HI_S32 r = check_chn(pipe, chn)) return r;
                    std::lock_guard<std::mutex> l(unit().lock);
                    Pipe& p = unit().pipe[pipe];
                    if (!p.created) return HI_ERR_VI_UNEXIST;
                    // Needs the lock and an existing pipe, because the size is measured against
                    // the pipe's maximum. With a 1920x1080 pipe, a width of 1922 is refused.
                    if (!valid_chn_attr(*attr, p.attr)) return HI_ERR_VI_INVALID_PARA;
                    p.chn[chn].attr = *attr;
                    p.chn[chn].attr_set = true;
                    return HI_SUCCESS;
                });
}

HI_S32 HI_MPI_VI_GetChnAttr(VI_PIPE pipe, VI_CHN chn, VI_CHN_ATTR_S* attr) {
    return gate("HI_MPI_VI_GetChnAttr", {pipe, chn}, [&]() -> HI_S32 {
        if (!attr) return HI_ERR_VI_INVALID_NULL_PTR;
        if (HI_S32 r = check_chn(pipe, chn)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        const Pipe& p = unit().pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        // Channel attributes do not outlive the pipe: destroying it resets them, and they must be
        // set again on the next one.
        if (!p.chn[chn].attr_set) return HI_ERR_VI_FAILED_NOTCONFIG;
        *attr = p.chn[chn].attr;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_EnableChn(VI_PIPE pipe, VI_CHN chn) {
    return gate("HI_MPI_VI_EnableChn", {pipe, chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(pipe, chn)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        Pipe& p = unit().pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        Channel& c = p.chn[chn];
        if (!c.attr_set) return HI_ERR_VI_FAILED_NOTCONFIG;
        // Enabling twice succeeds and keeps the running worker, so the frame numbering is not
        // restarted.
        if (c.worker) return HI_SUCCESS;
        c.worker = std::make_shared<Worker>();
        // The clock belongs to the Worker, so a shared pointer in its callback would make the
        // Worker own itself and never be freed. The plain pointer is valid only while the Worker
        // lives, which is why DisableChn and shutdown_unit stop the clock before letting go of it.
        Worker* w = c.worker.get();
        // Started with the lock held: a first tick that comes at once waits in make_frame until
        // this call has finished.
        w->clock.start(kFramePeriodNs, true, [pipe, chn, w](uint64_t) { make_frame(pipe, chn, *w); });
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_DisableChn(VI_PIPE pipe, VI_CHN chn) {
    return gate("HI_MPI_VI_DisableChn", {pipe, chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(pipe, chn)) return r;
        // Declared outside the locked block so that the Worker outlives it and its clock can be
        // stopped without the lock.
        std::shared_ptr<Worker> w;
        {
            std::lock_guard<std::mutex> l(unit().lock);
            Pipe& p = unit().pipe[pipe];
            if (!p.created) return HI_ERR_VI_UNEXIST;
            // From here on a tick that is still drawing finds `stop` set when it takes the lock
            // again, and drops its frame.
            w = stop_worker(p.chn[chn]);
            unit().wake.notify_all();
        }
        // Disabling a channel that was not enabled gives a null worker and still succeeds.
        if (w) w->clock.stop();
        return HI_SUCCESS;
    });
}

}  // extern "C"
