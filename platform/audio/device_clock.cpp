#include "audio/device_clock.h"

#include <algorithm>
#include <atomic>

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

}  // namespace

DeviceClock::DeviceClock(DeviceKind kind, int dev)
    : kind_(kind), dev_(dev), ticker_(kind == DeviceKind::kInput ? core::ClockUnit::ai : core::ClockUnit::ao) {}

// A held clock takes and plays nothing: the periods that pass while it is
// held are not made up.
void DeviceClock::start(uint32_t points, uint32_t rate, std::function<void()> tick) {
    Setting& s = setting(kind_, dev_);
    const int64_t period_ns = int64_t(uint64_t(points) * 1'000'000'000 / std::max<uint32_t>(rate, 1));
    ticker_.start(
        period_ns, false,
        [&s, tick = std::move(tick)](uint64_t periods) {
            for (uint64_t k = 0; k < periods && !s.held.load(); ++k) tick();
        },
        &s.speed);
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
