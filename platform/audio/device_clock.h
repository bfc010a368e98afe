// The clock of an audio device: a thread that ticks once per frame period
// while the device is enabled. Tests may hold a clock or run it faster.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mpi::audio {

enum class DeviceKind { kInput, kOutput };

class DeviceClock {
public:
    DeviceClock(DeviceKind kind, int dev) : kind_(kind), dev_(dev) {}
    ~DeviceClock() { stop(); }

    // Ticks every `points` samples at `rate` Hz until stop().
    void start(uint32_t points, uint32_t rate, std::function<void()> tick);
    // Joins the thread; the caller must not hold a lock the tick takes.
    void stop();

private:
    void run(double period_s);

    const DeviceKind kind_;
    const int dev_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::function<void()> tick_;
    std::thread thread_;
};

// Test settings (held, speed) of a device's clock; read at every tick. The
// units reset their kind's settings at SYS exit.
void set_clock_held(DeviceKind kind, int dev, bool held);
void set_clock_speed(DeviceKind kind, int dev, double speed);
void reset_clock_settings(DeviceKind kind);
void reset_clock_settings();

}  // namespace mpi::audio
