// VO unit: output devices, their video layers and the windows on a layer.
// A window plays out the pictures bound to it (vo/playout.cpp); the device's compositor
// (vo_compositor.cpp) shows it.
#include <cstdlib>

#include "core/call_gate.h"
#include "core/clock.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "units.h"
#include "vo/compositor.h"
#include "vo/fitting.h"
#include "vo/unit.h"

using namespace mpi::core;

namespace mpi::vo {
namespace {

// Checks the arguments of the device, layer and window calls, changes their shared state under one
// mutex, and passes arriving pictures into the windows. Set-up runs from the top down: a device is
// configured and enabled, then its layer, then the windows, and a step taken too early returns
// NOT_CONFIG or NOT_PERM. Pictures come in through receive, are scaled without the lock when
// needed, are queued in the window and then delivered onward. Compositors start and stop under a
// second mutex for each device, control[d], which is taken before the unit's lock.
constexpr uint32_t kMaxImage = 8192;
constexpr HI_U32 kMinBufLen = 3, kMaxBufLen = 15;
constexpr HI_U32 kMaxPriority = 63;
constexpr HI_U32 kMaxCscLevel = 100;
constexpr HI_U32 kMaxFrameRate = 240;
// enIntfType is a bit mask, so one device may drive several of these at once; a bit outside this
// set makes the attributes invalid.
constexpr HI_U32 kKnownIntf = VO_INTF_CVBS | VO_INTF_YPBPR | VO_INTF_VGA | VO_INTF_BT656 | VO_INTF_BT1120 |
                              VO_INTF_HDMI | VO_INTF_LCD | VO_INTF_MIPI;

struct TimingRow {
    int sync;
    Timing timing;
};

// Width, height and rate for each sync value. A sync without a row here cannot be configured:
// SetPubAttr answers NOT_SUPPORT. The width and height also bound the display rectangle of the
// device's layers.
constexpr TimingRow kTimings[] = {
    {VO_OUTPUT_PAL, {720, 576, 25}},          {VO_OUTPUT_NTSC, {720, 480, 30}},
    {VO_OUTPUT_1080P24, {1920, 1080, 24}},    {VO_OUTPUT_1080P25, {1920, 1080, 25}},
    {VO_OUTPUT_1080P30, {1920, 1080, 30}},    {VO_OUTPUT_720P50, {1280, 720, 50}},
    {VO_OUTPUT_720P60, {1280, 720, 60}},      {VO_OUTPUT_1080I50, {1920, 1080, 50}},
    {VO_OUTPUT_1080I60, {1920, 1080, 60}},    {VO_OUTPUT_1080P50, {1920, 1080, 50}},
    {VO_OUTPUT_1080P60, {1920, 1080, 60}},    {VO_OUTPUT_576P50, {720, 576, 50}},
    {VO_OUTPUT_480P60, {720, 480, 60}},       {VO_OUTPUT_800x600_60, {800, 600, 60}},
    {VO_OUTPUT_1024x768_60, {1024, 768, 60}}, {VO_OUTPUT_1280x1024_60, {1280, 1024, 60}},
    {VO_OUTPUT_1366x768_60, {1366, 768, 60}}, {VO_OUTPUT_1440x900_60, {1440, 900, 60}},
    {VO_OUTPUT_1280x800_60, {1280, 800, 60}}, {VO_OUTPUT_1600x1200_60, {1600, 1200, 60}},
    {VO_OUTPUT_1680x1050_60, {1680, 1050, 60}}, {VO_OUTPUT_1920x1200_60, {1920, 1200, 60}},
    {VO_OUTPUT_640x480_60, {640, 480, 60}},   {VO_OUTPUT_960H_PAL, {960, 576, 50}},
    {VO_OUTPUT_960H_NTSC, {960, 480, 60}},    {VO_OUTPUT_1920x2160_30, {1920, 2160, 30}},
    {VO_OUTPUT_2560x1440_30, {2560, 1440, 30}}, {VO_OUTPUT_2560x1440_60, {2560, 1440, 60}},
    {VO_OUTPUT_2560x1600_60, {2560, 1600, 60}}, {VO_OUTPUT_3840x2160_24, {3840, 2160, 24}},
    {VO_OUTPUT_3840x2160_25, {3840, 2160, 25}}, {VO_OUTPUT_3840x2160_30, {3840, 2160, 30}},
    {VO_OUTPUT_3840x2160_50, {3840, 2160, 50}}, {VO_OUTPUT_3840x2160_60, {3840, 2160, 60}},
    {VO_OUTPUT_4096x2160_24, {4096, 2160, 24}}, {VO_OUTPUT_4096x2160_25, {4096, 2160, 25}},
    {VO_OUTPUT_4096x2160_30, {4096, 2160, 30}}, {VO_OUTPUT_4096x2160_50, {4096, 2160, 50}},
    {VO_OUTPUT_4096x2160_60, {4096, 2160, 60}}, {VO_OUTPUT_320x240_60, {320, 240, 60}},
    {VO_OUTPUT_320x240_50, {320, 240, 50}},   {VO_OUTPUT_240x320_50, {240, 320, 50}},
    {VO_OUTPUT_240x320_60, {240, 320, 60}},   {VO_OUTPUT_800x600_50, {800, 600, 50}},
    {VO_OUTPUT_720x1280_60, {720, 1280, 60}}, {VO_OUTPUT_1080x1920_60, {1080, 1920, 60}},
    {VO_OUTPUT_7680x4320_30, {7680, 4320, 30}},
};

// The ids are signed and come straight from the caller, so both ends are tested before one is used
// as an array index.
bool valid_dev(VO_DEV d) { return d >= 0 && d < VO_MAX_DEV_NUM; }
bool valid_layer(VO_LAYER l) { return l >= 0 && l < VO_MAX_LAYER_NUM; }
bool valid_chn(VO_CHN c) { return c >= 0 && c < VO_MAX_CHN_NUM; }
// A C caller can store any number in this type, so only the two named values pass.
bool valid_bool(HI_BOOL b) { return b == HI_FALSE || b == HI_TRUE; }

// Relies on the order of the enum: whatever lies between these two names counts as YUV, including
// a value added between them later.
bool yuv_format(PIXEL_FORMAT_E f) {
    return f >= PIXEL_FORMAT_YVU_PLANAR_422 && f <= PIXEL_FORMAT_YUV_SEMIPLANAR_444;
}

// A rectangle with even corners inside a width x height area.
bool rect_inside(const RECT_S& r, uint32_t width, uint32_t height) {
    // Negative corners are refused first, which lets the last line convert them to unsigned
    // without turning them into huge numbers.
    if (r.s32X < 0 || r.s32Y < 0 || r.u32Width == 0 || r.u32Height == 0) return false;
    // The OR has its lowest bit set when at least one of the four is odd: 10, 4, 641 and 480 fail
    // because of 641.
    if ((r.s32X | r.s32Y | r.u32Width | r.u32Height) & 1) return false;
    // Summed in 64 bits, because 2 + 4294967294 would wrap to 0 in 32 bits and pass as inside.
    return uint64_t(r.s32X) + r.u32Width <= width && uint64_t(r.s32Y) + r.u32Height <= height;
}

// At least one interface bit is needed and the colour must fit in 24 bits. The sync value is not
// looked at here; timing_of decides on it.
bool valid(const VO_PUB_ATTR_S& a) {
    return a.enIntfType != 0 && (a.enIntfType & ~kKnownIntf) == 0 && a.u32BgColor <= 0xFFFFFF;
}

// The display rectangle is held to the device's timing, while the image size has its own limit and
// may differ from it. On a 1920x1080 device a rectangle at x 960 may be 960 wide, but 962 reaches
// 1922 and fails.
bool valid(const VO_VIDEO_LAYER_ATTR_S& a, const Timing& t) {
    return rect_inside(a.stDispRect, t.width, t.height) && a.stImageSize.u32Width > 0 &&
           a.stImageSize.u32Width <= kMaxImage && a.stImageSize.u32Height > 0 &&
           a.stImageSize.u32Height <= kMaxImage && a.u32DispFrmRt > 0 && a.u32DispFrmRt <= kMaxFrameRate &&
           yuv_format(a.enPixFormat) && valid_bool(a.bDoubleFrame) && valid_bool(a.bClusterMode) &&
           a.enDstDynamicRange >= 0 && a.enDstDynamicRange < DYNAMIC_RANGE_BUTT;
}

// A window's rectangle is in the coordinates of the layer's image, not of the device: with a
// 1280x720 image it must end by 1280 and 720, however large the output is.
bool valid(const VO_CHN_ATTR_S& a, const VO_VIDEO_LAYER_ATTR_S& layer) {
    return a.u32Priority <= kMaxPriority && valid_bool(a.bDeflicker) &&
           rect_inside(a.stRect, layer.stImageSize.u32Width, layer.stImageSize.u32Height);
}

// The four levels are unsigned, so 0 to 100 needs just the upper test.
bool valid(const VO_CSC_S& c) {
    return c.enCscMatrix >= 0 && c.enCscMatrix < VO_CSC_MATRIX_BUTT && c.u32Luma <= kMaxCscLevel &&
           c.u32Contrast <= kMaxCscLevel && c.u32Hue <= kMaxCscLevel && c.u32Satuature <= kMaxCscLevel;
}

// The checks every device, layer and window call starts with.
HI_S32 check_dev(VO_DEV d) {
    // The id is judged before the system state, so a bad id gives INVALID_DEVID even when the
    // system is not running.
    if (!valid_dev(d)) return err(HI_ERRNO_INVALID_DEVID);
    return sys_running() ? HI_SUCCESS : err(HI_ERRNO_NOT_READY);
}

// A bad layer id reports the same code as a bad device id.
HI_S32 check_layer(VO_LAYER l) {
    if (!valid_layer(l)) return err(HI_ERRNO_INVALID_DEVID);
    return sys_running() ? HI_SUCCESS : err(HI_ERRNO_NOT_READY);
}

// The layer is tested before the window, so when both ids are bad the caller sees the layer's
// error.
HI_S32 check_chn(VO_LAYER l, VO_CHN c) {
    if (!valid_layer(l)) return err(HI_ERRNO_INVALID_DEVID);
    if (!valid_chn(c)) return err(HI_ERRNO_INVALID_CHNID);
    return sys_running() ? HI_SUCCESS : err(HI_ERRNO_NOT_READY);
}

// Runs `body` on a device, layer or window under the unit's lock.
template <class Body>
HI_S32 with_dev(VO_DEV d, Body&& body) {
    // The id has to pass before the array is indexed below.
    if (HI_S32 r = check_dev(d)) return r;
    // The mutex is not recursive: a body must not call another with_ helper or anything else that
    // takes this lock.
    std::lock_guard<std::mutex> l(unit().lock);
    return body(unit().dev[d]);
}

// The body gets the layer together with the device that shows it, both under one lock, so it can
// test the device and change the layer with no gap between.
template <class Body>
HI_S32 with_layer(VO_LAYER id, Body&& body) {
    if (HI_S32 r = check_layer(id)) return r;
    std::lock_guard<std::mutex> l(unit().lock);
    return body(unit().layer[id], unit().dev[device_of_layer(id)]);
}

template <class Body>
HI_S32 with_window(VO_LAYER id, VO_CHN c, Body&& body) {
    if (HI_S32 r = check_chn(id, c)) return r;
    std::lock_guard<std::mutex> l(unit().lock);
    return body(unit().layer[id].win[c], unit().layer[id]);
}

// Puts the window back to its initial state apart from its attributes, so pictures, pause and
// fitter go, yet EnableChn works again without a new SetChnAttr. The caller holds the unit's lock.
void disable_window(Window& w) {
    const VO_CHN_ATTR_S attr = w.attr;
    const bool configured = w.configured;
    w = Window{};
    w.configured = configured;
    w.attr = attr;
}

// The layer keeps its attributes and can be enabled again as it is. Its windows do not come back
// with it: each needs its own EnableChn.
void disable_layer(Layer& layer) {
    layer.enabled = false;
    for (Window& w : layer.win) disable_window(w);
}

// Gives an empty path when the variable is unset or empty, or when the device has no HDMI bit
// among its interfaces. The text is copied into the returned string, so later changes to the
// environment do not matter.
std::string y4m_path_for(const VO_PUB_ATTR_S& pub) {
    const char* path = std::getenv("MOSARO_HDMI_Y4M");
    if (!path || !*path || !(pub.enIntfType & VO_INTF_HDMI)) return {};
    return path;
}

// Stops a device's compositor outside the unit's lock.
void stop_compositor(VO_DEV d) {
    // The caller must not hold the unit's lock: Wbc::composed takes it on the compositor's path,
    // and a stop that waited for that path would hang.
    if (auto& c = unit().compositor[d]) c->stop();
}

}  // namespace

HI_S32 err(HI_ERRNO_E e) { return HI_DEF_ERR(HI_ID_VO, e); }

// Writes the timing only when the sync is found, so the caller must test the result before using
// it.
bool timing_of(int sync, Timing* timing) {
    for (const TimingRow& row : kTimings) {
        if (row.sync == sync) {
            *timing = row.timing;
            return true;
        }
    }
    return false;
}

// Layer 1 belongs to device 1 and the rest to device 0, so layer 2 gives 0. Disabling a device and
// picking a write-back source both depend on this mapping.
int device_of_layer(int layer) { return layer == 1 ? 1 : 0; }

// Works in three stages: decide under the lock whether to scale, scale without it, then take it
// again to queue the picture. A window that is disabled or paused drops the picture and passes
// nothing on.
void Unit::receive(const MPP_CHN_S& sink, const PictureRef& picture) {
    if (!valid_layer(sink.s32DevId) || !valid_chn(sink.s32ChnId)) return;
    // A shared reference, so the fitter outlives a DisableChn that clears the window while the
    // scaling is still running.
    std::shared_ptr<Fitter> fitter;
    RECT_S rect{};
    {
        std::lock_guard<std::mutex> l(lock);
        Layer& y = layer[sink.s32DevId];
        Window& w = y.win[sink.s32ChnId];
        if (!w.enabled || w.paused) return;
        const Device& d = dev[device_of_layer(sink.s32DevId)];
        // The device's timing and the layer's attributes are used for placing only while both are
        // enabled; otherwise the picture is queued as it came.
        if (y.enabled && d.enabled) {
            rect = place(w.attr.stRect, y.attr, d.timing);
            if (fit_on_arrival(*picture, rect)) {
                // Made on first need, so a window whose pictures are not fitted on arrival never
                // gets one.
                if (!w.fitter) w.fitter = std::make_shared<Fitter>();
                fitter = w.fitter;
            }
        }
    }
    // Scaled outside the lock; a window changed meanwhile draws the picture
    // as it arrived (the compositor scales it to the window then).
    PictureRef fitted = fitter ? fitter->fit(picture, rect.u32Width, rect.u32Height) : nullptr;
    {
        std::lock_guard<std::mutex> l(lock);
        Window& w = layer[sink.s32DevId].win[sink.s32ChnId];
        // Tested again because the window may have been disabled or paused while the lock was
        // free.
        if (!w.enabled || w.paused) return;
        // The original goes in beside the scaled copy, which is null when no scaling was done.
        w.pictures.push(WindowPicture{picture, std::move(fitted)}, clock_now_ns(ClockUnit::vo));
    }
    // A window may itself feed another window.
    deliver(sink, picture);
}

// Starts the window's queue afresh from the new source's latest picture, which may be null. Unlike
// receive, it also does this for a paused window.
void Unit::rebound(const MPP_CHN_S& sink, const PictureRef& latest) {
    {
        std::lock_guard<std::mutex> l(lock);
        if (!valid_layer(sink.s32DevId) || !valid_chn(sink.s32ChnId)) return;
        Window& w = layer[sink.s32DevId].win[sink.s32ChnId];
        if (!w.enabled) return;
        w.pictures.restart(latest);
    }
    // Delivered after the lock is released, since the next sink may be another window of this
    // unit, whose receive takes the same lock.
    if (latest) deliver(sink, latest);
}

// Resets the compositors before clearing the state. Unlike a disable, this also drops the
// attributes, so everything must be configured again.
void Unit::reset() {
    for (int d = 0; d < VO_MAX_DEV_NUM; ++d) {
        // Keeps an Enable or Disable of the same device out while its compositor is reset.
        std::lock_guard<std::mutex> c(control[d]);
        compositor[d]->reset();
    }
    {
        std::lock_guard<std::mutex> l(lock);
        for (Device& d : dev) d = Device{};
        for (Layer& y : layer) y = Layer{};
    }
    // Called with the unit's lock free: Wbc::composed takes the write-back lock first and the
    // unit's lock second, so the reverse order here could deadlock.
    wbc.reset();
}

// Each device has a compositor from the start, which is why Enable and reset use the pointer
// without testing it.
Unit::Unit() {
    for (int d = 0; d < VO_MAX_DEV_NUM; ++d) compositor[d] = std::make_unique<Compositor>(d);
}

Unit& unit() { return core::lasting<Unit>(); }

// VO registers as both sink and source, because a window takes pictures in and can hand them to
// another window.
const core::UnitDescriptor descriptor{
    .name = "VO",
    .module = HI_ID_VO,
    .source = {true, 6, 64},
    .sink = {true, 6, 64},
    .zone = {true, 6, 64},
    .receiver = []() -> core::Receiver* { return &unit(); },
    .exit_order = 40,
    .shut_down = [] { unit().reset(); },
};

}  // namespace mpi::vo

using namespace mpi::vo;

extern "C" {

HI_S32 HI_MPI_VO_SetPubAttr(VO_DEV d, const VO_PUB_ATTR_S* attr) {
    // The argument list is built before the body tests for null, so a missing struct is replaced
    // by -1 values.
    return gate("HI_MPI_VO_SetPubAttr",
                {d, attr ? attr->enIntfType : -1, attr ? attr->enIntfSync : -1, attr ? attr->u32BgColor : -1},
                [&]() -> HI_S32 {
                    if (!attr) return err(HI_ERRNO_NULL_PTR);
                    if (HI_S32 r = check_dev(d)) return r;
                    Timing t;
                    if (!valid(*attr)) return err(HI_ERRNO_ILLEGAL_PARAM);
                    // Looked up before the lock is taken, and a failure leaves the device's
                    // earlier attributes untouched.
                    if (!timing_of(attr->enIntfSync, &t)) return err(HI_ERRNO_NOT_SUPPORT);
                    return with_dev(d, [&](Device& dev) -> HI_S32 {
                        // The compositor receives its timing when it starts, so the attributes may
                        // change only while the device is off.
                        if (dev.enabled) return err(HI_ERRNO_NOT_PERM);
                        dev.configured = true;
                        dev.pub = *attr;
                        dev.timing = t;
                        return HI_SUCCESS;
                    });
                });
}

HI_S32 HI_MPI_VO_GetPubAttr(VO_DEV d, VO_PUB_ATTR_S* attr) {
    return gate("HI_MPI_VO_GetPubAttr", {d}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_dev(d, [&](Device& dev) -> HI_S32 {
            if (!dev.configured) return err(HI_ERRNO_NOT_CONFIG);
            *attr = dev.pub;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_Enable(VO_DEV d) {
    return gate("HI_MPI_VO_Enable", {d}, [&]() -> HI_S32 {
        if (HI_S32 r = check_dev(d)) return r;
        // Held until the compositor has started, so a Disable of the same device cannot come
        // between setting the flag and starting.
        std::lock_guard<std::mutex> c(unit().control[d]);
        Timing timing;
        std::string y4m;
        HI_S32 r = with_dev(d, [&](Device& dev) -> HI_S32 {
            if (!dev.configured) return err(HI_ERRNO_NOT_CONFIG);
            // Enabling twice succeeds and does not copy the timing or path again.
            if (dev.enabled) return HI_SUCCESS;
            dev.enabled = true;
            // Timing and path are copied out so that the start below needs nothing guarded by the
            // unit's lock.
            timing = dev.timing;
            y4m = y4m_path_for(dev.pub);
            return HI_SUCCESS;
        });
        if (r == HI_SUCCESS && timing.fps && !unit().compositor[d]->running())
            unit().compositor[d]->start(timing, y4m);
        return r;
    });
}

HI_S32 HI_MPI_VO_Disable(VO_DEV d) {
    return gate("HI_MPI_VO_Disable", {d}, [&]() -> HI_S32 {
        if (HI_S32 r = check_dev(d)) return r;
        std::lock_guard<std::mutex> c(unit().control[d]);
        // Stopped before the unit's lock is taken and before the layers are cleared.
        stop_compositor(d);
        return with_dev(d, [&](Device& dev) -> HI_S32 {
            dev.enabled = false;
            // Takes down each layer the device shows: layer 1 for device 1, the others for device
            // 0. A device that was never enabled also gets through and returns success.
            for (int id = 0; id < VO_MAX_LAYER_NUM; ++id)
                if (device_of_layer(id) == d) disable_layer(unit().layer[id]);
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_SetVideoLayerAttr(VO_LAYER id, const VO_VIDEO_LAYER_ATTR_S* attr) {
    // Stands in for the seven values when attr is null, since they are read before the null test
    // in the body.
    std::vector<int64_t> a(7, -1);
    if (attr) {
        a = {attr->stDispRect.s32X, attr->stDispRect.s32Y, attr->stDispRect.u32Width, attr->stDispRect.u32Height,
             attr->stImageSize.u32Width, attr->stImageSize.u32Height, attr->u32DispFrmRt};
    }
    return gate("HI_MPI_VO_SetVideoLayerAttr", {id, a[0], a[1], a[2], a[3], a[4], a[5], a[6]}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_layer(id, [&](Layer& layer, Device& dev) -> HI_S32 {
            // The device must be on, as the rectangle is checked against its timing, and the layer
            // must be off.
            if (!dev.enabled || layer.enabled) return err(HI_ERRNO_NOT_PERM);
            if (!valid(*attr, dev.timing)) return err(HI_ERRNO_ILLEGAL_PARAM);
            layer.configured = true;
            layer.attr = *attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_GetVideoLayerAttr(VO_LAYER id, VO_VIDEO_LAYER_ATTR_S* attr) {
    return gate("HI_MPI_VO_GetVideoLayerAttr", {id}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_layer(id, [&](Layer& layer, Device&) -> HI_S32 {
            if (!layer.configured) return err(HI_ERRNO_NOT_CONFIG);
            *attr = layer.attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_EnableVideoLayer(VO_LAYER id) {
    return gate("HI_MPI_VO_EnableVideoLayer", {id}, [&]() -> HI_S32 {
        return with_layer(id, [&](Layer& layer, Device& dev) -> HI_S32 {
            // Attributes survive a disable, so after the device is enabled again this call alone
            // brings the layer back.
            if (!layer.configured) return err(HI_ERRNO_NOT_CONFIG);
            if (!dev.enabled) return err(HI_ERRNO_NOT_PERM);
            layer.enabled = true;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_DisableVideoLayer(VO_LAYER id) {
    return gate("HI_MPI_VO_DisableVideoLayer", {id}, [&]() -> HI_S32 {
        return with_layer(id, [&](Layer& layer, Device&) -> HI_S32 {
            // Also takes down the layer's windows; a layer that is already off gives success.
            disable_layer(layer);
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_SetVideoLayerPartitionMode(VO_LAYER id, VO_PART_MODE_E mode) {
    return gate("HI_MPI_VO_SetVideoLayerPartitionMode", {id, mode}, [&]() -> HI_S32 {
        if (mode < 0 || mode >= VO_PART_MODE_BUTT) return err(HI_ERRNO_ILLEGAL_PARAM);
        return with_layer(id, [&](Layer& layer, Device&) -> HI_S32 {
            // Fixed while the layer is on, though it may be set before the layer has any
            // attributes.
            if (layer.enabled) return err(HI_ERRNO_NOT_PERM);
            layer.part_mode = mode;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_GetVideoLayerPartitionMode(VO_LAYER id, VO_PART_MODE_E* mode) {
    return gate("HI_MPI_VO_GetVideoLayerPartitionMode", {id}, [&]() -> HI_S32 {
        if (!mode) return err(HI_ERRNO_NULL_PTR);
        return with_layer(id, [&](Layer& layer, Device&) -> HI_S32 {
            *mode = layer.part_mode;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_SetDisplayBufLen(VO_LAYER id, HI_U32 len) {
    return gate("HI_MPI_VO_SetDisplayBufLen", {id, len}, [&]() -> HI_S32 {
        // The length is tested before the layer id, so when both are wrong the caller gets
        // ILLEGAL_PARAM. Both 3 and 15 are allowed.
        if (len < kMinBufLen || len > kMaxBufLen) return err(HI_ERRNO_ILLEGAL_PARAM);
        return with_layer(id, [&](Layer& layer, Device&) -> HI_S32 {
            if (layer.enabled) return err(HI_ERRNO_NOT_PERM);
            layer.buf_len = len;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_GetDisplayBufLen(VO_LAYER id, HI_U32* len) {
    return gate("HI_MPI_VO_GetDisplayBufLen", {id}, [&]() -> HI_S32 {
        if (!len) return err(HI_ERRNO_NULL_PTR);
        return with_layer(id, [&](Layer& layer, Device&) -> HI_S32 {
            *len = layer.buf_len;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_SetVideoLayerCSC(VO_LAYER id, const VO_CSC_S* csc) {
    return gate("HI_MPI_VO_SetVideoLayerCSC", {id, csc ? csc->enCscMatrix : -1}, [&]() -> HI_S32 {
        if (!csc) return err(HI_ERRNO_NULL_PTR);
        if (!valid(*csc)) return err(HI_ERRNO_ILLEGAL_PARAM);
        return with_layer(id, [&](Layer& layer, Device&) -> HI_S32 {
            // May change while the layer is enabled, unlike the partition mode and the buffer
            // length.
            layer.csc = *csc;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_GetVideoLayerCSC(VO_LAYER id, VO_CSC_S* csc) {
    return gate("HI_MPI_VO_GetVideoLayerCSC", {id}, [&]() -> HI_S32 {
        if (!csc) return err(HI_ERRNO_NULL_PTR);
        return with_layer(id, [&](Layer& layer, Device&) -> HI_S32 {
            *csc = layer.csc;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_SetChnAttr(VO_LAYER id, VO_CHN c, const VO_CHN_ATTR_S* attr) {
    std::vector<int64_t> a(5, -1);
    if (attr) {
        a = {attr->u32Priority, attr->stRect.s32X, attr->stRect.s32Y, attr->stRect.u32Width,
             attr->stRect.u32Height};
    }
    return gate("HI_MPI_VO_SetChnAttr", {id, c, a[0], a[1], a[2], a[3], a[4]}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_window(id, c, [&](Window& w, Layer& layer) -> HI_S32 {
            // The layer needs attributes but need not be enabled: only its image size is used, to
            // bound the window.
            if (!layer.configured) return err(HI_ERRNO_NOT_CONFIG);
            if (!valid(*attr, layer.attr)) return err(HI_ERRNO_ILLEGAL_PARAM);
            w.configured = true;
            // Allowed on an enabled window too; receive reads the rectangle anew for the next
            // picture.
            w.attr = *attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_GetChnAttr(VO_LAYER id, VO_CHN c, VO_CHN_ATTR_S* attr) {
    return gate("HI_MPI_VO_GetChnAttr", {id, c}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_window(id, c, [&](Window& w, Layer&) -> HI_S32 {
            if (!w.configured) return err(HI_ERRNO_NOT_CONFIG);
            *attr = w.attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_EnableChn(VO_LAYER id, VO_CHN c) {
    return gate("HI_MPI_VO_EnableChn", {id, c}, [&]() -> HI_S32 {
        return with_window(id, c, [&](Window& w, Layer& layer) -> HI_S32 {
            if (!w.configured) return err(HI_ERRNO_NOT_CONFIG);
            if (!layer.enabled) return err(HI_ERRNO_NOT_PERM);
            // Leaves the pause flag alone, so enabling a paused window again does not resume it.
            w.enabled = true;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_DisableChn(VO_LAYER id, VO_CHN c) {
    return gate("HI_MPI_VO_DisableChn", {id, c}, [&]() -> HI_S32 {
        return with_window(id, c, [&](Window& w, Layer&) -> HI_S32 {
            // The queued pictures and the pause flag go; the attributes stay for the next
            // EnableChn.
            disable_window(w);
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_PauseChn(VO_LAYER id, VO_CHN c) {
    return gate("HI_MPI_VO_PauseChn", {id, c}, [&]() -> HI_S32 {
        return with_window(id, c, [&](Window& w, Layer&) -> HI_S32 {
            if (!w.enabled) return err(HI_ERRNO_NOT_PERM);
            // From here receive drops arriving pictures, and pictures already queued are left in
            // place.
            w.paused = true;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_VO_ResumeChn(VO_LAYER id, VO_CHN c) {
    return gate("HI_MPI_VO_ResumeChn", {id, c}, [&]() -> HI_S32 {
        return with_window(id, c, [&](Window& w, Layer&) -> HI_S32 {
            if (!w.enabled) return err(HI_ERRNO_NOT_PERM);
            // Pictures that came during the pause are gone; the window goes on with the next one
            // to arrive.
            w.paused = false;
            return HI_SUCCESS;
        });
    });
}

}  // extern "C"
