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

// Test settings (held, speed) of a device's clock; read at every tick. The
// units reset their kind's settings at SYS exit.
void set_clock_held(DeviceKind kind, int dev, bool held);
void set_clock_speed(DeviceKind kind, int dev, double speed);
void reset_clock_settings(DeviceKind kind);
void reset_clock_settings();

}  // namespace mpi::audio
