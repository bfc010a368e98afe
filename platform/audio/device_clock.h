// The clock of an audio device: it ticks once per frame period while the
// device is enabled, on the audio devices' clock (core/clock.h). Tests may
// hold a clock, run it faster, or move it in virtual time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/clock.h"

namespace mpi::audio {

enum class DeviceKind { kInput, kOutput };

class DeviceClock {
public:
    DeviceClock(DeviceKind kind, int dev);

    // Ticks every `points` samples at `rate` Hz until stop().
    void start(uint32_t points, uint32_t rate, std::function<void()> tick);
    // Joins the thread; the caller must not hold a lock the tick takes.
    void stop() { ticker_.stop(); }

private:
    const DeviceKind kind_;
    const int dev_;
    core::Ticker ticker_;
};

// How a device's clock runs, read at every tick: held (it takes and plays
// nothing) or faster than real time. The test side sets them; the units
// reset their kind's settings at SYS exit.
constexpr int kClockDevices = 3;
struct ClockSetting {
    std::atomic<bool> held{false};
    std::atomic<double> speed{1.0};
};
// nullptr for a device number out of range.
ClockSetting* clock_setting(DeviceKind kind, int dev);
void reset_clock_settings(DeviceKind kind);

}  // namespace mpi::audio
