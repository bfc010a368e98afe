#include "audio/device_clock.h"

#include <atomic>
#include <chrono>

#include "hi_audio.h"

namespace mpi::audio {
namespace {

constexpr int kDevices = 3;

struct Setting {
    std::atomic<bool> held{false};
    std::atomic<double> speed{1.0};
};

Setting& setting(DeviceKind kind, int dev) {
    static Setting* s = new Setting[2 * kDevices];  // never destroyed: threads may outlive exit()
    return s[(kind == DeviceKind::kInput ? 0 : kDevices) + dev];
}

// How often a held clock looks whether it has been released.
constexpr auto kHeldPoll = std::chrono::milliseconds(5);

}  // namespace

void DeviceClock::start(uint32_t points, uint32_t rate, std::function<void()> tick) {
    stop();
    std::lock_guard<std::mutex> l(lock_);
    stopping_ = false;
    tick_ = std::move(tick);
    const double period = double(points) / double(rate);
    thread_ = std::thread([this, period] { run(period); });
}

void DeviceClock::stop() {
    std::thread t;
    {
        std::lock_guard<std::mutex> l(lock_);
        stopping_ = true;
        t = std::move(thread_);
    }
    wake_.notify_all();
    if (t.joinable()) t.join();
}

void DeviceClock::run(double period_s) {
    using clock = std::chrono::steady_clock;
    Setting& s = setting(kind_, dev_);
    auto next = clock::now();
    std::unique_lock<std::mutex> l(lock_);
    while (!stopping_) {
        if (s.held.load()) {
            wake_.wait_for(l, kHeldPoll);
            next = clock::now();
            continue;
        }
        const double speed = s.speed.load() > 0 ? s.speed.load() : 1.0;
        next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(period_s / speed));
        if (wake_.wait_until(l, next, [&] { return stopping_; })) break;
        if (s.held.load()) continue;  // held while waiting: this tick does not happen
        l.unlock();
        tick_();
        l.lock();
    }
}

void set_clock_held(DeviceKind kind, int dev, bool held) {
    if (dev >= 0 && dev < kDevices) setting(kind, dev).held = held;
}

void set_clock_speed(DeviceKind kind, int dev, double speed) {
    if (dev >= 0 && dev < kDevices) setting(kind, dev).speed = speed;
}

void reset_clock_settings(DeviceKind kind) {
    for (int d = 0; d < kDevices; ++d) {
        setting(kind, d).held = false;
        setting(kind, d).speed = 1.0;
    }
}

void reset_clock_settings() {
    reset_clock_settings(DeviceKind::kInput);
    reset_clock_settings(DeviceKind::kOutput);
}

}  // namespace mpi::audio
