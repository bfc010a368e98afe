// The test view of VO (devices, layers, windows, write-back, the composed
// pictures and the frame clocks) and HDMI.
#include "hdmi/unit.h"
#include "locked_read.h"
#include "mpi_test.h"
#include "mpi_test_vo.h"
#include "vo/compositor.h"
#include "vo/unit.h"

namespace mpi_test {

using mpi::vo::Unit;
using mpi::vo::unit;

namespace {

// Shows tests the state of VO and HDMI and lets them drive composition and the frame clocks.
// Devices, layers and windows are copied under the VO unit's lock, write-back and HDMI under locks
// of their own. Pictures and frame counts come from each device's compositor instead. Bad indices
// give default records or null, so a test cannot tell them from something never configured.
bool valid_dev(int d) { return d >= 0 && d < VO_MAX_DEV_NUM; }
bool valid_layer(int id) { return id >= 0 && id < VO_MAX_LAYER_NUM; }

}  // namespace

VoDeviceState vo_device(int d) {
    VoDeviceState s = locked_read_if<VoDeviceState>(valid_dev(d), unit(), [&](const Unit& u) {
        const mpi::vo::Device& dev = u.dev[d];
        VoDeviceState state;
        state.configured = dev.configured;
        state.enabled = dev.enabled;
        state.pub = dev.pub;
        return state;
    });
    // The locked read has already given the defaults for a bad number, but the compositor array
    // below must not be indexed with it.
    if (!valid_dev(d)) return s;
    // The compositor is asked after the locked read has ended, so its counts may be slightly newer
    // than the device fields above.
    mpi::vo::Compositor& c = *unit().compositor[d];
    s.compositor_running = c.running();
    s.frames = c.frames();
    s.compositions = c.compositions();
    const mpi::vo::StreamCounts stream = c.stream_counts();
    s.stream_written = stream.written;
    s.stream_dropped = stream.dropped;
    return s;
}

VoLayerState vo_layer(int id) {
    return locked_read_if<VoLayerState>(valid_layer(id), unit(), [&](const Unit& u) {
        const mpi::vo::Layer& y = u.layer[id];
        return VoLayerState{y.configured, y.enabled, y.attr, y.part_mode, y.buf_len, y.csc};
    });
}

VoWindowState vo_window(int id, int c) {
    const bool valid = valid_layer(id) && c >= 0 && c < VO_MAX_CHN_NUM;
    return locked_read_if<VoWindowState>(valid, unit(), [&](const Unit& u) {
        const mpi::vo::Window& w = u.layer[id].win[c];
        // A reference into the window's own pictures, so the record is built from it before the
        // callback returns; the PictureRefs copied into the record stay usable afterwards.
        const mpi::vo::WindowPicture& newest = w.pictures.newest();
        return VoWindowState{w.configured, w.enabled, w.paused, w.attr, newest.arrived, newest.fitted};
    });
}

std::vector<int> vo_enabled_windows(int id) {
    return locked_read_if<std::vector<int>>(valid_layer(id), unit(), [&](const Unit& u) {
        std::vector<int> out;
        // Counting upwards makes the result ascending: with windows 3 and 0 enabled it is {0, 3},
        // whatever order they were enabled in.
        for (int c = 0; c < VO_MAX_CHN_NUM; ++c)
            if (u.layer[id].win[c].enabled) out.push_back(c);
        return out;
    });
}

VoWbcState vo_wbc() {
    // Write-back is locked through its own object, not through the unit as a whole, so this read
    // and a vo_device() call do not form one consistent view.
    return locked_read(unit().wbc, [](const mpi::vo::Wbc& w) {
        const mpi::vo::WbcState& s = w.state;
        return VoWbcState{s.source_set, s.attr_set, s.enabled, s.source, s.attr, s.depth, s.kept.size(), s.written};
    });
}

HdmiState hdmi_state() {
    return locked_read(mpi::hdmi::unit(), [](const mpi::hdmi::Hdmi& h) {
        return HdmiState{h.initialised, h.open, h.started, h.attr};
    });
}

PictureRef vo_compose_now(int d) { return valid_dev(d) ? unit().compositor[d]->compose_now() : nullptr; }
PictureRef vo_capture(int d) { return valid_dev(d) ? unit().compositor[d]->latest() : nullptr; }

PictureRef vo_wait_frame(int d, int timeout_ms) {
    // Null stands both for a bad device number and for a time-out.
    return valid_dev(d) ? unit().compositor[d]->wait_next(std::chrono::milliseconds(timeout_ms)) : nullptr;
}

// One flag for the whole unit: holding stops the frame clocks of all devices, not of a chosen one.
void vo_hold_clock(bool held) { mpi::vo::clock_held() = held; }
void vo_virtual_clock(bool on) { virtual_clock(ClockUnit::vo, on); }
void vo_advance_clock(int64_t microseconds) { advance_clock(ClockUnit::vo, microseconds); }

}  // namespace mpi_test
