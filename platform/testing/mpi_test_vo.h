// Test-side interface of the output family: VO devices, layers, windows and
// write-back, the composed pictures, and HDMI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../core/picture.h"
#include "../vo/draw_crew.h"
#include "hi_hdmi.h"
#include "hi_vo.h"

namespace mpi_test {

using mpi::core::PictureRef;
// The helper threads that draw a composition's windows side by side.
using mpi::vo::DrawCrew;

struct VoDeviceState {
    bool configured = false;
    bool enabled = false;
    VO_PUB_ATTR_S pub{};
    bool compositor_running = false;
    uint64_t frames = 0;          // composed pictures handed out since the device's system started ...
    uint64_t compositions = 0;    // ... of which this many were composed anew (the rest repeat one after a late wake)
    uint64_t stream_written = 0;  // YUV4MPEG2 output frames written ...
    uint64_t stream_dropped = 0;  // ... and dropped, oldest first, for a reader that fell behind
};

struct VoLayerState {
    bool configured = false;
    bool enabled = false;
    VO_VIDEO_LAYER_ATTR_S attr{};
    VO_PART_MODE_E part_mode = VO_PART_MODE_SINGLE;
    HI_U32 buf_len = 0;
    VO_CSC_S csc{};
};

struct VoWindowState {
    bool configured = false;
    bool enabled = false;
    bool paused = false;
    VO_CHN_ATTR_S attr{};
    PictureRef latest;  // the newest picture it holds, shown or waiting to be; null before its first
    PictureRef fitted;  // `latest` as scaled to the window when it arrived; null when not
};

struct VoWbcState {
    bool source_set = false;
    bool attr_set = false;
    bool enabled = false;
    VO_WBC_SOURCE_S source{};
    VO_WBC_ATTR_S attr{};
    HI_U32 depth = 0;
    size_t kept = 0;       // pictures waiting for HI_MPI_VO_GetWBCFrame
    uint64_t written = 0;  // pictures written back since it was enabled
};

struct HdmiState {
    bool initialised = false;
    bool open = false;
    bool started = false;
    HI_HDMI_ATTR_S attr{};
};

VoDeviceState vo_device(int dev);
VoLayerState vo_layer(int layer);
VoWindowState vo_window(int layer, int window);
std::vector<int> vo_enabled_windows(int layer);
VoWbcState vo_wbc();
HdmiState hdmi_state();

// ---- composed pictures (deterministic: no dependence on the frame clock) ----
// Composes one picture of the device now, as its frame clock does (overlays,
// write-back, YUV4MPEG2 output and capture included); null while the device is
// not enabled.
PictureRef vo_compose_now(int dev = 0);
// The latest picture the device composed; null before the first.
PictureRef vo_capture(int dev = 0);
// The next picture the device composes (a new composition, not a copy of an
// earlier one handed out again after a late wake), or null after the time-out.
PictureRef vo_wait_frame(int dev, int timeout_ms);
// While held, the frame clocks compose nothing: only vo_compose_now does.
void vo_hold_clock(bool held);
// A virtual time for the frame clocks, starting at 0 and moved only by
// vo_advance_clock (set it before the device is enabled).
void vo_virtual_clock(bool on);
void vo_advance_clock(int64_t microseconds);

}  // namespace mpi_test
